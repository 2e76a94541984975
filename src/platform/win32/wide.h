#pragma once

// UTF-8 <-> wchar_t for the Win32 "W" calls (wchar_t is UTF-16 on Windows).

#include <string>
#include <string_view>

#include "support/text.h"

namespace platform::win32 {

inline std::wstring ToWide(std::string_view text) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

inline std::string FromWide(std::wstring_view text) {
  return support::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace platform::win32
