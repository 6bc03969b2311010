# Shared build settings and helper functions for every target of the project.

add_library(launcher_warnings INTERFACE)
target_compile_options(launcher_warnings INTERFACE -Wall -Wextra)

if(LAUNCHER_TSAN)
    add_compile_options(-fsanitize=thread -g)
    add_link_options(-fsanitize=thread)
endif()

if(LAUNCHER_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "LAUNCHER_FUZZ needs clang (configure with CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# launcher_library(name DIR folder [DEPS ...]): one library per source folder; its sources are every
# .cpp/.c file below the folder, so adding a file needs no edit here.
function(launcher_library name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c)
    if(NOT sources)
        # A folder with headers only (or not written yet) still gives a target others can link.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE launcher_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# launcher_test_suite(name DIR folder DEPS ...): one GoogleTest program from every .cpp of the folder.
function(launcher_test_suite name)
    cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main launcher_warnings)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "LAUNCHER_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# launcher_fuzzer(name SOURCE file DEPS ...): a libFuzzer target, built only with LAUNCHER_FUZZ.
function(launcher_fuzzer name)
    cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
    if(NOT LAUNCHER_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCE})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} launcher_warnings)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY LAUNCHER_FUZZERS ${name})
endfunction()
