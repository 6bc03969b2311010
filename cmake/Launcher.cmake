# Shared build settings and helper functions for every target of the project.

add_library(launcher_warnings INTERFACE)
target_compile_options(launcher_warnings INTERFACE -Wall -Wextra)
if(LAUNCHER_WERROR)
    target_compile_options(launcher_warnings INTERFACE -Werror)
endif()

# Unity builds (LAUNCHER_UNITY, set on in the root CMakeLists.txt).
if(LAUNCHER_UNITY)
    # gcc takes the sources a unity file includes for headers and warns of file-local types used in their
    # classes, which is right in a source file of its own.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(launcher_warnings INTERFACE -Wno-subobject-linkage)
    endif()
endif()

# Sanitizer builds. "address" is AddressSanitizer with its leak checks and UndefinedBehaviorSanitizer (any
# undefined behaviour stops the program); "thread" is ThreadSanitizer. Both keep frame pointers and line
# tables, so reports name the source lines.
if(LAUNCHER_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "LAUNCHER_FUZZ needs clang (configure with CC=clang CXX=clang++)")
    endif()
    if(LAUNCHER_SANITIZER STREQUAL "")
        set(LAUNCHER_SANITIZER address CACHE STRING "" FORCE)
    elseif(NOT LAUNCHER_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "LAUNCHER_FUZZ goes with LAUNCHER_SANITIZER=address")
    endif()
    # libFuzzer's coverage goes only into the fuzz targets and the libraries they link (see launcher_fuzzer):
    # the test programs and the libraries above need none, and it costs compile and run time.
endif()
if(LAUNCHER_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(LAUNCHER_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT LAUNCHER_SANITIZER STREQUAL "")
    message(FATAL_ERROR "LAUNCHER_SANITIZER is \"address\", \"thread\" or empty, not \"${LAUNCHER_SANITIZER}\"")
endif()
if(NOT LAUNCHER_SANITIZER STREQUAL "")
    # ctest reads the sanitizers' settings and suppression files (tests/sanitizers/) before it runs the tests.
    set(LAUNCHER_SANITIZER_DIR ${PROJECT_SOURCE_DIR}/tests/sanitizers)
    configure_file(${LAUNCHER_SANITIZER_DIR}/SanitizerEnv.cmake.in ${PROJECT_BINARY_DIR}/SanitizerEnv.cmake @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/SanitizerEnv.cmake)
endif()

# The fonts every test draws with: a fontconfig configuration of the tests' own (tests/support/fonts/fonts.conf.in)
# that sees only the font files scripts/setup installs, so that the reference pictures hold on a machine with more
# fonts. ctest reads the setting before it runs the tests, as the sanitizers' above: every test program has it, and
# so has every launcher, window manager and web engine process a test starts. Its font cache lives in the build
# folder.
if(LAUNCHER_TESTS)
    set(launcher_test_font_files
        # fonts-dejavu-core
        /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
        /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf /usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
        /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf /usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
        # fonts-wqy-microhei
        /usr/share/fonts/truetype/wqy/wqy-microhei.ttc)
    set(launcher_test_font_globs "")
    foreach(font IN LISTS launcher_test_font_files)
        if(NOT EXISTS ${font})
            message(WARNING "${font} is missing (scripts/setup installs it): the tests draw without it")
        endif()
        list(APPEND launcher_test_font_globs "      <glob>${font}</glob>")
    endforeach()
    list(JOIN launcher_test_font_globs "\n" LAUNCHER_TEST_FONT_GLOBS)
    set(LAUNCHER_TEST_FONT_CACHE ${PROJECT_BINARY_DIR}/test-fonts/cache)
    configure_file(${PROJECT_SOURCE_DIR}/tests/support/fonts/fonts.conf.in ${PROJECT_BINARY_DIR}/test-fonts/fonts.conf
        @ONLY)
    file(WRITE ${PROJECT_BINARY_DIR}/test-fonts/TestFonts.cmake
        "# Read by ctest: the tests' own fontconfig configuration (see cmake/Launcher.cmake).\n"
        "set(ENV{FONTCONFIG_FILE} \"${PROJECT_BINARY_DIR}/test-fonts/fonts.conf\")\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/test-fonts/TestFonts.cmake)
endif()

# Include folders by layer. Every library gets its own folder <build>/include/<name>/ of symbolic links: one to
# its own source folder and one to the source folder of every project library it links, with everything those
# may use. A library sees only the headers of the layers below it, so an include that points upward or sideways
# fails to compile. Libraries must be declared after the ones they use.
function(_launcher_include_folder name folder)
    set(folders ${folder})
    foreach(dep IN LISTS ARGN)
        if(NOT TARGET ${dep})
            message(FATAL_ERROR "${name} uses ${dep}, which is not declared yet: declare ${dep} first")
        endif()
        get_property(below GLOBAL PROPERTY LAUNCHER_FOLDERS_${dep})
        list(APPEND folders ${below})
    endforeach()
    list(REMOVE_DUPLICATES folders)
    foreach(a IN LISTS folders)
        foreach(b IN LISTS folders)
            cmake_path(IS_PREFIX a "${b}" NORMALIZE inside)
            if(inside AND NOT a STREQUAL b)
                message(FATAL_ERROR "${name}: the library folders ${a} and ${b} nest; one link cannot hold both")
            endif()
        endforeach()
    endforeach()
    set_property(GLOBAL PROPERTY LAUNCHER_FOLDERS_${name} ${folders})

    set(root ${PROJECT_BINARY_DIR}/include/${name})
    file(REMOVE_RECURSE ${root})
    foreach(f IN LISTS folders)
        cmake_path(GET f PARENT_PATH parent)
        file(MAKE_DIRECTORY ${root}/${parent})
        file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${f} ${root}/${f} SYMBOLIC)
    endforeach()
    set(include_folder ${root} PARENT_SCOPE)
endfunction()

# launcher_library(name DIR folder [SHARED] [OUTPUT_NAME file] [EXCLUDE file...] [HEADERS_OF lib...]
#                  [DEPS ...] [PRIVATE_DEPS ...]): one library per source folder under src/. Its sources are
# every .cpp/.c file below the folder (but the EXCLUDE ones, relative to src/), so adding a file needs no edit
# here. It sees the headers of its own folder and of the project libraries in DEPS (and what they see); a plug-in
# that takes those functions from the program loading it names them in HEADERS_OF instead, seeing their headers
# without linking them. SHARED makes a shared object, OUTPUT_NAME names its file.
function(launcher_library name)
    cmake_parse_arguments(ARG "SHARED" "DIR;OUTPUT_NAME" "EXCLUDE;HEADERS_OF;DEPS;PRIVATE_DEPS" ${ARGN})
    set(src ${PROJECT_SOURCE_DIR}/src)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${src}/${ARG_DIR}/*.cpp ${src}/${ARG_DIR}/*.c)
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${src}/${excluded})
    endforeach()
    if(NOT sources)
        # A folder with headers only (or not written yet) still gives a target others can link.
        add_library(${name} INTERFACE)
        _launcher_include_folder(${name} ${ARG_DIR} ${ARG_DEPS} ${ARG_HEADERS_OF})
        target_include_directories(${name} INTERFACE ${include_folder})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        return()
    endif()
    if(ARG_SHARED)
        add_library(${name} SHARED ${sources})
    else()
        add_library(${name} STATIC ${sources})
    endif()
    if(ARG_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME})
    endif()
    _launcher_include_folder(${name} ${ARG_DIR} ${ARG_DEPS} ${ARG_HEADERS_OF})
    target_include_directories(${name} PUBLIC ${include_folder})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE launcher_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# The test programs of the thread sanitizer run (ctest label "threads"): build-tsan builds only this target.
add_custom_target(threads_tests)
# The test programs of the address sanitizer run: every suite but the end-to-end ones, the end-to-end programs
# labelled "address" and the fuzz targets. build-asan builds only this target.
add_custom_target(address_tests)

# In a sanitizer build the test programs' own code is compiled without optimisation: the sanitizers watch the
# libraries under test either way, and unoptimised test files build in about half the time.
function(_launcher_sanitized_test_program name)
    if(NOT LAUNCHER_SANITIZER STREQUAL "")
        target_compile_options(${name} PRIVATE -O0)
    endif()
endfunction()

# launcher_test_suite(name DIR folder [THREADS] DEPS ...): one GoogleTest program from every .cpp of the folder.
# THREADS marks a suite whose code runs threads: the thread sanitizer run takes it (ctest label "threads").
# With LAUNCHER_E2E_ONLY the suite is neither built by default nor listed for ctest.
function(launcher_test_suite name)
    cmake_parse_arguments(ARG "THREADS" "DIR" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    if(LAUNCHER_E2E_ONLY)
        add_executable(${name} EXCLUDE_FROM_ALL ${sources})
    else()
        add_executable(${name} ${sources})
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main launcher_warnings)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    launcher_test_headers(${name})
    _launcher_sanitized_test_program(${name})
    add_dependencies(address_tests ${name})
    set(properties ENVIRONMENT "LAUNCHER_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    if(ARG_THREADS)
        list(APPEND properties LABELS threads)
        add_dependencies(threads_tests ${name})
    endif()
    if(NOT LAUNCHER_E2E_ONLY)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
    endif()
endfunction()

# launcher_e2e_sanitized(program [address] [threads]): the end-to-end tests of `program` (label e2e, found by
# gtest_discover_tests, which must come first) also run under AddressSanitizer ("address") or ThreadSanitizer
# ("threads"). Only for programs whose own process runs the code under test: a sanitizer sees nothing of the
# programs a test starts. The labels are set when ctest reads the found tests, since the PROPERTIES of
# gtest_discover_tests cannot carry a list.
function(launcher_e2e_sanitized program)
    set(labels e2e ${ARGN})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${program}_labels.cmake)
    file(WRITE ${file} "if(${program}_TESTS)\n    set_tests_properties(\${${program}_TESTS} PROPERTIES LABELS [[${labels}]])\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
    _launcher_sanitized_test_program(${program})
    if(address IN_LIST labels)
        add_dependencies(address_tests ${program})
    endif()
    if(threads IN_LIST labels)
        add_dependencies(threads_tests ${program})
    endif()
endfunction()

# The headers nearly every test file includes, compiled once per test program: the test files are the slowest
# units of the build, and most of their time goes into GoogleTest and the standard library.
function(launcher_test_headers name)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector> <memory>
        <functional> <filesystem> <map> <chrono> <thread>)
    # gcc does not treat precompiled standard headers as system headers, so its object-size checks report the
    # library's own inlined string copies (char_traits.h) in test tables; the test programs go without them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overread -Wno-stringop-overflow)
    endif()
endfunction()

# Compiles `target` and every library of this project it links, directly or through others, with libFuzzer's
# coverage. Outside libraries found on the system are left as they are.
function(_launcher_fuzz_coverage target)
    get_target_property(done ${target} LAUNCHER_FUZZ_COVERAGE)
    get_target_property(imported ${target} IMPORTED)
    if(done OR imported)
        return()
    endif()
    set_property(TARGET ${target} PROPERTY LAUNCHER_FUZZ_COVERAGE ON)
    get_target_property(type ${target} TYPE)
    set(deps "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
        get_target_property(deps ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interfaceDeps ${target} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS deps interfaceDeps)
        if(TARGET ${dep})
            _launcher_fuzz_coverage(${dep})
        endif()
    endforeach()
endfunction()

# launcher_fuzzer(name SOURCE file DEPS ...): a libFuzzer target, built only with LAUNCHER_FUZZ, and its short run
# as a test (label "fuzz") from the seed inputs under tests/fuzz/corpus/<name without fuzz_>/.
function(launcher_fuzzer name)
    cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
    if(NOT LAUNCHER_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCE})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} launcher_warnings)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    _launcher_fuzz_coverage(${name})
    add_dependencies(address_tests ${name})
    string(REGEX REPLACE "^fuzz_" "" corpus ${name})
    add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}>
        -DCORPUS=${CMAKE_CURRENT_SOURCE_DIR}/corpus/${corpus} -DSCRATCH=${CMAKE_CURRENT_BINARY_DIR}/${name}.scratch
        -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
    # Its own time limit: a run of a target that packs or unpacks data takes minutes under the sanitizers.
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 1800)
endfunction()
