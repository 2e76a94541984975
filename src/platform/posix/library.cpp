#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

RegisterServerOutcome RegisterServer(const std::string& library_path) {
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    return RegisterServerOutcome::kNotLoaded;
  using EntryPoint = long (*)();
  const auto entry = reinterpret_cast<EntryPoint>(dlsym(library, "DllRegisterServer"));
  RegisterServerOutcome outcome = RegisterServerOutcome::kNoEntryPoint;
  if (entry != nullptr) {
    try {
      entry();
      outcome = RegisterServerOutcome::kCalled;
    } catch (...) {
      outcome = RegisterServerOutcome::kRaised;
    }
  }
  dlclose(library);
  return outcome;
}

}  // namespace platform
