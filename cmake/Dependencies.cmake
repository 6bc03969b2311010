# Every outside library the launcher calls, found once for all targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(jsoncpp CONFIG REQUIRED)
find_package(Iconv)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)

if(LAUNCHER_TESTS)
    find_package(GTest CONFIG REQUIRED)
    include(GoogleTest)
    pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
endif()
if(LAUNCHER_BENCH)
    find_package(benchmark CONFIG QUIET)
endif()

# The LZMA SDK's C sources ship with lzma-dev under /usr/include/lzma. The decoder serves the ".pz" reader;
# the encoder (single-threaded) serves the packer tool. Include them as <lzma/LzmaDec.h>, <lzma/LzmaEnc.h>.
find_path(LZMA_SDK_DIR LzmaDec.c PATHS /usr/include/lzma NO_DEFAULT_PATH REQUIRED)
add_library(lzma_sdk_dec STATIC ${LZMA_SDK_DIR}/LzmaDec.c)
add_library(lzma_sdk_enc STATIC ${LZMA_SDK_DIR}/LzmaEnc.c ${LZMA_SDK_DIR}/LzFind.c)
target_compile_definitions(lzma_sdk_enc PRIVATE _7ZIP_ST)
# Single-threaded outside code: ThreadSanitizer has nothing to watch in it, and its checks of every memory access
# made the packing tests' LZMA runs take minutes.
if(LAUNCHER_SANITIZER STREQUAL "thread")
    target_compile_options(lzma_sdk_dec PRIVATE -fno-sanitize=thread)
    target_compile_options(lzma_sdk_enc PRIVATE -fno-sanitize=thread)
endif()
# Canvas, PNG and text of the window layer; real windows under X11 (XTest sends real input in tests).
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft cairo-png)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(X11 REQUIRED)
