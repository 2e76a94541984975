# OpenSSL's libcrypto for the Windows build: SHA-256 with the CPU's SHA instructions. mingw has
# no package of it, so scripts/setup builds Debian's source package into build/deps
# (scripts/fetch_openssl). Only the SHA-256 objects end up in the client.
set(VELLORO_OPENSSL_MINGW "${PROJECT_SOURCE_DIR}/build/deps/openssl-mingw"
    CACHE PATH "OpenSSL's libcrypto built for mingw-w64 (headers and libcrypto.a)")
if(NOT EXISTS "${VELLORO_OPENSSL_MINGW}/lib/libcrypto.a")
  message(FATAL_ERROR "No libcrypto for mingw in ${VELLORO_OPENSSL_MINGW}: run scripts/setup")
endif()
add_library(velloro_libcrypto STATIC IMPORTED)
set_target_properties(velloro_libcrypto PROPERTIES
  IMPORTED_LOCATION "${VELLORO_OPENSSL_MINGW}/lib/libcrypto.a"
  INTERFACE_INCLUDE_DIRECTORIES "${VELLORO_OPENSSL_MINGW}/include")
