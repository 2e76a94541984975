# minizip's unzip interface for the Windows build. mingw has zlib (libz-mingw-w64-dev) but no
# minizip, so the build compiles contrib/minizip of Debian's zlib source package, which
# scripts/setup fetches into build/deps. Only the reading half is needed: unzip.c, the file
# functions of ioapi.c and the Win32 ones of iowin32.c (wide paths).
set(VELLORO_MINIZIP_SOURCE "${PROJECT_SOURCE_DIR}/build/deps/zlib/contrib/minizip"
    CACHE PATH "contrib/minizip of Debian's zlib source package")
if(NOT EXISTS "${VELLORO_MINIZIP_SOURCE}/unzip.c" OR
   NOT EXISTS "${VELLORO_MINIZIP_SOURCE}/iowin32.c")
  message(FATAL_ERROR
    "minizip's source is not at ${VELLORO_MINIZIP_SOURCE}: run scripts/setup, which fetches "
    "Debian's zlib source package into build/deps")
endif()

# Static, as the rest of the Windows client: no zlib1.dll beside it.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

add_library(velloro_minizip STATIC
  "${VELLORO_MINIZIP_SOURCE}/unzip.c"
  "${VELLORO_MINIZIP_SOURCE}/ioapi.c"
  "${VELLORO_MINIZIP_SOURCE}/iowin32.c")
target_include_directories(velloro_minizip SYSTEM PUBLIC "${VELLORO_MINIZIP_SOURCE}")
# Not our code: its warnings are not ours to fix.
target_compile_options(velloro_minizip PRIVATE -w)
target_link_libraries(velloro_minizip PUBLIC ZLIB::ZLIB)
