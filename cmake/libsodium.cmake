# libsodium for the Windows build: signatures and digests. mingw has no package of it, so
# scripts/setup builds Debian's source package into build/deps (scripts/fetch_libsodium).
set(VELLORO_SODIUM_MINGW "${PROJECT_SOURCE_DIR}/build/deps/libsodium-mingw"
    CACHE PATH "libsodium built for mingw-w64 (headers and libsodium.a)")
if(NOT EXISTS "${VELLORO_SODIUM_MINGW}/lib/libsodium.a")
  message(FATAL_ERROR "No libsodium for mingw in ${VELLORO_SODIUM_MINGW}: run scripts/setup")
endif()
add_library(velloro_sodium STATIC IMPORTED)
set_target_properties(velloro_sodium PROPERTIES
  IMPORTED_LOCATION "${VELLORO_SODIUM_MINGW}/lib/libsodium.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VELLORO_SODIUM_MINGW}/include"
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC=1)
