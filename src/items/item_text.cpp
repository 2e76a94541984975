/*
 * Converts attribute text with scans that stop at the first character that does not fit, so
 * trailing text is ignored. Both number parsers skip white space first and clamp after each digit,
 * which keeps the 64-bit accumulator from overflowing however long the text is.
 */
#include "items/item_text.h"

#include <limits>

#include "support/text.h"

namespace items {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

size_t SkipSpace(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at]))
    ++at;
  return at;
}

}  // namespace

int32_t ParseDecimalPrefix(std::string_view text) {
  size_t at = SkipSpace(text);
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    negative = text[at] == '-';
    ++at;
  }
  // One more than the largest int32_t, because the negative range reaches one further:
  // "-2147483648" comes out whole, while the same digits without the sign end as 2147483647.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > kLimit)
      value = kLimit;
  }
  if (negative)
    return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value == kLimit ? kLimit - 1 : value);
}

uint32_t ParseHexPrefix(std::string_view text) {
  size_t at = SkipSpace(text);
  // The prefix counts only when a hexadecimal digit follows: "0x1F" gives 31, while in "0xZ" the
  // scan reads the "0", stops at the "x" and gives 0.
  if (text.size() - at >= 3 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
      support::HexDigitValue(text[at + 2]) >= 0) {
    at += 2;
  }
  uint64_t value = 0;
  for (; at < text.size() && support::HexDigitValue(text[at]) >= 0; ++at) {
    value = value * 16 + static_cast<uint64_t>(support::HexDigitValue(text[at]));
    if (value > std::numeric_limits<uint32_t>::max())
      value = std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(value);
}

bool IsTrueFlag(std::string_view text) {
  return support::EqualsIgnoreCase(text, "True");
}

}  // namespace items
