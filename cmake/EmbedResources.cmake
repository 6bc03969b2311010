# Writes the resource byte table: run with -DSOURCE_DIR (the resources folder), -DLIST (a file naming one
# relative path <TYPE>/<name> per line) and -DOUTPUT (the C++ file to write).
file(STRINGS "${LIST}" files)

set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
    if(NOT file MATCHES "^([^/\"\\\\]+)/([^/\"\\\\]+)$")
        message(FATAL_ERROR "resource ${file}: expected <TYPE>/<name> without quotes or backslashes")
    endif()
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    file(READ "${SOURCE_DIR}/${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # 16 bytes per line; an empty file still needs one element for a valid array.
    string(REGEX REPLACE "(................................)" "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    if(size EQUAL 0)
        set(bytes "0")
    endif()
    string(APPEND arrays "// ${file}\nconst unsigned char kResource${index}[] = {\n${bytes}\n};\n\n")
    string(APPEND entries "    {L\"${name}\", L\"${type}\", kResource${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()

if(index EQUAL 0)
    set(body "std::span<const ResourceEntry> EmbeddedResources() { return {}; }\n")
else()
    set(body "namespace {\n\n${arrays}const ResourceEntry kEntries[] = {\n${entries}};\n\n} // namespace\n\n")
    string(APPEND body "std::span<const ResourceEntry> EmbeddedResources() { return kEntries; }\n")
endif()

file(WRITE "${OUTPUT}"
    "// Generated from the files under resources/ by cmake/EmbedResources.cmake; do not edit.\n"
    "#include \"platform/os/Resource.h\"\n\nnamespace platform {\n\n${body}\n} // namespace platform\n")
