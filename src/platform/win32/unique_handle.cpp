#include "platform/unique_handle.h"

#include <windows.h>

namespace platform {

// Toolhelp and CreateFileW fail with INVALID_HANDLE_VALUE, most other calls with NULL.
bool UniqueHandle::IsValid() const noexcept {
  return handle_ != 0 && handle_ != kNone;
}

void UniqueHandle::Reset(intptr_t handle) noexcept {
  if (handle_ != handle && IsValid())
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = handle;
}

}  // namespace platform
