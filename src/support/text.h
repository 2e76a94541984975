#pragma once

// Text inside the program is UTF-8. These are the only conversions to and from UTF-16, which
// exists where a format is UTF-16 (the record's slots, the log file, pipe fields, the text CRC,
// the Win32 "W" calls).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace support {

// Invalid UTF-8 sequences become U+FFFD; code points above U+FFFF become surrogate pairs.
[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);

// The number of UTF-16 code units the text takes: what fixed-size fields and limits count.
[[nodiscard]] size_t Utf16Length(std::string_view text);

// UTF-16 held as bytes, as files and records store it: two bytes a code unit, in this order.
enum class ByteOrder { kLittleEndian, kBigEndian };

// The code units as bytes, without a byte-order mark.
[[nodiscard]] std::string Utf16Bytes(std::u16string_view units,
                                     ByteOrder order = ByteOrder::kLittleEndian);
[[nodiscard]] std::string Utf16Bytes(std::string_view text,
                                     ByteOrder order = ByteOrder::kLittleEndian);
// The code units held in `bytes`; an odd last byte is dropped.
[[nodiscard]] std::u16string Utf16Units(std::string_view bytes,
                                        ByteOrder order = ByteOrder::kLittleEndian);
// The text of the code units held in `bytes`, as Utf16ToUtf8 gives it.
[[nodiscard]] std::string TextOfUtf16Bytes(std::string_view bytes,
                                           ByteOrder order = ByteOrder::kLittleEndian);

// Letter case folding of ASCII letters only; other characters compare as they are.
[[nodiscard]] std::string ToLowerAscii(std::string_view text);
[[nodiscard]] bool EqualsIgnoreCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// The value of a hexadecimal digit, -1 for any other character.
[[nodiscard]] int HexDigitValue(char c);

// Two lower-case hexadecimal digits a byte.
[[nodiscard]] std::string HexText(std::span<const uint8_t> bytes);
// Exactly two hexadecimal digits (of either case) for each byte of `out`; false, with `out`
// undefined, for any other text.
[[nodiscard]] bool ParseHexText(std::string_view text, std::span<uint8_t> out);

}  // namespace support
