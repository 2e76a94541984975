#include "platform/error_text.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

std::optional<std::string> SystemErrorMessage(uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer),
      0, nullptr);
  if (length == 0 || buffer == nullptr)
    return std::nullopt;
  std::wstring_view text(buffer, length);
  const size_t last_cr = text.rfind(L'\r');
  if (last_cr != std::wstring_view::npos)
    text = text.substr(0, last_cr);
  std::string message = win32::FromWide(text);
  LocalFree(buffer);
  return message;
}

}  // namespace platform
