/*
 * Carries Win32 file handles as intptr_t, so that callers can open, probe and close one as a plain
 * number.
 */
#include "support/raw_handle.h"

#include <windows.h>

#include "support/text.h"

namespace test_support {

intptr_t OpenRawHandle(const std::string& path) {
  const std::u16string wide = support::Utf8ToUtf16(path);
  // Share mode 0 refuses other readers and writers while the handle is open; a failed open returns
  // INVALID_HANDLE_VALUE, which is -1.
  const HANDLE handle =
      CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ | GENERIC_WRITE, 0,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return reinterpret_cast<intptr_t>(handle);
}

bool IsRawHandleOpen(intptr_t handle) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != FALSE;
}

void CloseRawHandle(intptr_t handle) {
  CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace test_support
