#include "platform/library.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

RegisterServerOutcome RegisterServer(const std::string& library_path) {
  HMODULE library = LoadLibraryW(win32::ToWide(library_path).c_str());
  if (library == nullptr)
    return RegisterServerOutcome::kNotLoaded;
  using EntryPoint = HRESULT(STDAPICALLTYPE*)();
  const auto entry = reinterpret_cast<EntryPoint>(
      reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
  RegisterServerOutcome outcome = RegisterServerOutcome::kNoEntryPoint;
  if (entry != nullptr) {
    try {
      entry();
      outcome = RegisterServerOutcome::kCalled;
    } catch (...) {
      outcome = RegisterServerOutcome::kRaised;
    }
  }
  FreeLibrary(library);
  return outcome;
}

}  // namespace platform
