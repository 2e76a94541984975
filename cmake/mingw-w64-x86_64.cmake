# Cross-compiling the Windows client with mingw-w64 (x86_64, posix threads for std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELLORO_MINGW_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${VELLORO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELLORO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELLORO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELLORO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the Windows test programs under Wine, in a prefix private to the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
