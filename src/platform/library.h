#pragma once

#include <string>

namespace platform {

enum class RegisterServerOutcome {
  kNotLoaded,     // the library could not be loaded
  kNoEntryPoint,  // loaded, but it exports no "DllRegisterServer"
  kCalled,        // "DllRegisterServer" was called (its own result is not examined)
  kRaised,        // "DllRegisterServer" was called and threw a C++ exception out of it
};

// Loads the library (LoadLibraryW, dlopen), calls its "DllRegisterServer" when it has one and
// frees it again.
[[nodiscard]] RegisterServerOutcome RegisterServer(const std::string& library_path);

}  // namespace platform
