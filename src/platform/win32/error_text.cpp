#include "platform/error_text.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// FormatMessageW from `module`'s table, or the system's when it is null.
std::optional<std::string> FormattedMessage(HMODULE module, uint32_t code) {
  const DWORD source = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS, module, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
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

// WinINet's codes live in its own message table, not the system's.
std::optional<std::string> WinInetMessage(uint32_t code) {
  HMODULE module = GetModuleHandleW(L"wininet.dll");
  bool loaded_here = false;
  if (module == nullptr) {
    module = LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    loaded_here = module != nullptr;
  }
  std::optional<std::string> message;
  if (module != nullptr)
    message = FormattedMessage(module, code);
  if (loaded_here)
    FreeLibrary(module);
  return message;
}

}  // namespace

std::optional<std::string> SystemErrorMessage(uint32_t code) {
  if (code >= kFirstInternetErrorCode && code <= kLastInternetErrorCode) {
    if (std::optional<std::string> message = WinInetMessage(code))
      return message;
    // A WinINet without its message table (Wine's has none for some codes).
    return InternetErrorMessage(code);
  }
  return FormattedMessage(nullptr, code);
}

}  // namespace platform
