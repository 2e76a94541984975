#pragma once

// The HANDLE of a UniqueHandle, for the Win32 calls.

#include <windows.h>

#include "platform/unique_handle.h"

namespace platform::win32 {

[[nodiscard]] inline HANDLE AsHandle(const UniqueHandle& handle) {
  return reinterpret_cast<HANDLE>(handle.Get());
}

// Takes ownership of a handle a Win32 call returned, whichever failure value it uses.
[[nodiscard]] inline UniqueHandle OwnHandle(HANDLE handle) {
  return UniqueHandle(reinterpret_cast<intptr_t>(handle));
}

}  // namespace platform::win32
