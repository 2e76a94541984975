/*
 * Loads a library, calls its DllRegisterServer and tells how far that got.
 */
#include "platform/library.h"

#include <windows.h>

#include "platform/win32/unique_library.h"
#include "platform/win32/wide.h"

namespace platform {

RegisterServerOutcome RegisterServer(const std::string& library_path) {
  const win32::UniqueLibrary library(LoadLibraryW(win32::ToWide(library_path).c_str()));
  if (library == nullptr)
    return RegisterServerOutcome::kNotLoaded;
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  const auto entry = reinterpret_cast<EntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(library.get(), "DllRegisterServer")));
  if (entry == nullptr)
    return RegisterServerOutcome::kNoEntryPoint;
  try {
    // The HRESULT is dropped, so kCalled means that the function returned, not that registration
    // succeeded. The library stays loaded until after the call.
    entry();
    return RegisterServerOutcome::kCalled;
  } catch (...) {
    return RegisterServerOutcome::kRaised;
  }
}

}  // namespace platform
