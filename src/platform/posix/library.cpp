/*
 * Loads a library, calls its DllRegisterServer and reports how far that got; kCalled means only
 * that the call returned, whatever its result.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <memory>

namespace platform {
namespace {

struct LibraryCloser {
  void operator()(void* library) const { dlclose(library); }
};

}  // namespace

RegisterServerOutcome RegisterServer(const std::string& library_path) {
  const std::unique_ptr<void, LibraryCloser> library(
      dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (library == nullptr)
    return RegisterServerOutcome::kNotLoaded;
  using EntryPoint = long (*)();
  const auto entry = reinterpret_cast<EntryPoint>(dlsym(library.get(), "DllRegisterServer"));
  if (entry == nullptr)
    return RegisterServerOutcome::kNoEntryPoint;
  // The library stays loaded until the handler is done, as an exception's type and destructor may
  // live in it.
  try {
    entry();
    return RegisterServerOutcome::kCalled;
  } catch (...) {
    return RegisterServerOutcome::kRaised;
  }
}

}  // namespace platform
