#pragma once

// Text inside the program is UTF-8. These are the only conversions to and from UTF-16, which
// exists where a format is UTF-16 (the record's slots, the log file, pipe fields, the text CRC,
// the Win32 "W" calls).

#include <string>
#include <string_view>

namespace support {

// Invalid UTF-8 sequences become U+FFFD; code points above U+FFFF become surrogate pairs.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

// The number of UTF-16 code units the text takes: what fixed-size fields and limits count.
[[nodiscard]] size_t Utf16Length(std::string_view text);

// Letter case folding of ASCII letters only; other characters compare as they are.
[[nodiscard]] std::string ToLowerAscii(std::string_view text);
[[nodiscard]] bool EqualsIgnoreCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The value of a hexadecimal digit, -1 for any other character.
[[nodiscard]] int HexDigitValue(char c);

}  // namespace support
