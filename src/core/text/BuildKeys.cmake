# Turns resources/build-keys.ini into the generated header core/text/BuildKeys.h: the cipher marker, the RC4 key and the
# DES pass phrase as byte strings. Only core/text/MaskedTexts.cpp includes it, and stores them masked from there.
# Editing the ini re-runs this step on the next build.
set(build_keys_ini ${PROJECT_SOURCE_DIR}/resources/build-keys.ini)
set(build_keys_dir ${CMAKE_BINARY_DIR}/generated)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${build_keys_ini})

file(STRINGS ${build_keys_ini} build_keys_lines)
set(build_keys_body "")
foreach(entry IN ITEMS "cipher_marker;kBuildCipherMarker;3" "rc4_key;kBuildRc4Key;76"
                       "des_pass_phrase;kBuildDesPassPhrase;50")
    list(GET entry 0 key_name)
    list(GET entry 1 cpp_name)
    list(GET entry 2 key_length)
    set(value "")
    set(found FALSE)
    foreach(line IN LISTS build_keys_lines)
        if(line MATCHES "^${key_name}=(.*)$")
            set(value "${CMAKE_MATCH_1}")
            set(found TRUE)
        endif()
    endforeach()
    string(LENGTH "${value}" value_length)
    if(NOT found OR NOT value_length EQUAL key_length)
        message(FATAL_ERROR "${build_keys_ini}: ${key_name} must hold exactly ${key_length} bytes")
    endif()
    # Every byte as a \x escape, so any byte of the value is safe inside the C++ literal.
    string(HEX "${value}" hex)
    string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
    string(APPEND build_keys_body "inline constexpr char ${cpp_name}[] = \"${escaped}\";\n")
endforeach()

file(CONFIGURE OUTPUT ${build_keys_dir}/core/text/BuildKeys.h
     CONTENT "#pragma once\n// Generated from resources/build-keys.ini; do not edit.\n${build_keys_body}" @ONLY)
target_include_directories(core PRIVATE ${build_keys_dir})
