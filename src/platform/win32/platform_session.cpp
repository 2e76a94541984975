#include "platform/platform_session.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

namespace platform {

PlatformSession::PlatformSession() {
  com_initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // Loads the windowing code before the first window is made.
  DefWindowProcW(nullptr, 0, 0, 0);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_COOL_CLASSES};
  InitCommonControlsEx(&controls);
}

PlatformSession::~PlatformSession() {
  if (com_initialised_)
    CoUninitialize();
}

bool PrepareThisThread() {
  thread_local bool initialised = false;
  if (initialised)
    return true;
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Another mode already set on this thread still lets us use COM.
  initialised = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
  return initialised;
}

}  // namespace platform
