#pragma once

// How item attributes turn into numbers and flags. Malformed values are never reported: a
// conversion takes the longest valid prefix and gives 0 when there is none.

#include <cstdint>
#include <string_view>

namespace items {

// Leading white space, an optional sign, then decimal digits; beyond the 32-bit range the
// nearest 32-bit value.
[[nodiscard]] int32_t ParseDecimalPrefix(std::string_view text);

// Leading white space, an optional "0x", then hexadecimal digits; beyond 32 bits 0xFFFFFFFF.
[[nodiscard]] uint32_t ParseHexPrefix(std::string_view text);

// True for "True" in any letter case, false for anything else, the empty text included.
[[nodiscard]] bool IsTrueFlag(std::string_view text);

}  // namespace items
