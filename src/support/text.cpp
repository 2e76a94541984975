/*
 * Converts text between UTF-8, UTF-16 units and UTF-16 bytes, and handles ASCII case and
 * hexadecimal digits. UTF-8 input is decoded one code point at a time and encoded again by the
 * caller, so malformed input costs replacement characters and does not stop a conversion. The
 * functions on bytes add a byte order to the ones on units. Nothing is kept between calls.
 */
#include "support/text.h"

#include <cstdint>

namespace support {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos`, advancing it; malformed input yields U+FFFD.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  // The caller guarantees pos < text.size(). At least this byte is consumed on every path, which
  // is what makes the callers' loops end.
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80)
    return lead;
  int extra = 0;
  char32_t code = 0;
  // The smallest code point that needs a sequence of this length. A smaller result is an overlong
  // form: C0 80 decodes to 0, below 0x80, and is refused at the end.
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size())
      return kReplacement;
    const auto next = static_cast<uint8_t>(text[pos]);
    // The byte that breaks the sequence is not consumed, so it is decoded as the start of the next
    // character: E2 41 gives U+FFFD and then "A".
    if ((next & 0xC0) != 0x80)
      return kReplacement;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (next & 0x3F);
    ++pos;
  }
  // Overlong forms, values past the end of Unicode and encoded surrogates. The whole sequence has
  // been consumed by now, so it yields a single replacement.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return kReplacement;
  return code;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: no sequence gives more units than it has bytes, and four bytes give two
  // units.
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t code = DecodeUtf8(text, pos);
    if (code >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t code = text[i];
    // The length test comes before text[i + 1] is read. A high surrogate at the end, or before
    // anything but a low one, falls to the next branch and is replaced alone; the unit after it is
    // still converted.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = kReplacement;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// Decodes exactly as Utf8ToUtf16 does, replacements included, so the count equals the size of that
// function's result without building the string.
size_t Utf16Length(std::string_view text) {
  size_t units = 0;
  size_t pos = 0;
  while (pos < text.size())
    units += DecodeUtf8(text, pos) >= 0x10000 ? 2 : 1;
  return units;
}

std::string Utf16Bytes(std::u16string_view units, ByteOrder order) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFFu);
    const char high = static_cast<char>(unit >> 8);
    if (order == ByteOrder::kLittleEndian) {
      bytes += low;
      bytes += high;
    } else {
      bytes += high;
      bytes += low;
    }
  }
  return bytes;
}

std::string Utf16Bytes(std::string_view text, ByteOrder order) {
  // The explicit view selects the overload on units. The temporary string behind it lives until
  // the call has returned.
  return Utf16Bytes(std::u16string_view(Utf8ToUtf16(text)), order);
}

std::u16string Utf16Units(std::string_view bytes, ByteOrder order) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Written as at + 1 < size rather than with size - 1, which would wrap around for empty input.
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<uint8_t>(bytes[at]);
    const auto second = static_cast<uint8_t>(bytes[at + 1]);
    // The bytes 41 30 give 0x3041 in little-endian order and 0x4130 in big-endian order. They were
    // made unsigned first, so a byte from 0x80 up does not spread its sign into the other half.
    units += static_cast<char16_t>(order == ByteOrder::kLittleEndian ? first | second << 8
                                                                     : first << 8 | second);
  }
  return units;
}

std::string TextOfUtf16Bytes(std::string_view bytes, ByteOrder order) {
  return Utf16ToUtf8(Utf16Units(bytes, order));
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = LowerAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  }
  return true;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

bool ParseHexText(std::string_view text, std::span<uint8_t> out) {
  // This test keeps both indexes below within the text; an empty text matches an empty span and
  // succeeds.
  if (text.size() != out.size() * 2)
    return false;
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0)
      return false;
    out[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return true;
}

}  // namespace support
