#include "platform/code_page.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

std::string AnsiToUtf8(std::string_view ansi) {
  if (ansi.empty())
    return {};
  const int size = static_cast<int>(ansi.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
  if (length <= 0)
    return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), length);
  return win32::FromWide(wide);
}

std::string Utf8ToAnsi(std::string_view text) {
  if (text.empty())
    return {};
  const std::wstring wide = win32::ToWide(text);
  const int size = static_cast<int>(wide.size());
  // A UTF-8 code page holds every character and refuses a default character.
  const bool utf8 = GetACP() == CP_UTF8;
  const char* default_char = utf8 ? nullptr : "?";
  // No best-fit look-alikes ("O" for an omega): what the code page lacks becomes "?".
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int length =
      WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, default_char, nullptr);
  if (length <= 0)
    return {};
  std::string ansi(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, flags, wide.data(), size, ansi.data(), length, default_char, nullptr);
  return ansi;
}

}  // namespace platform
