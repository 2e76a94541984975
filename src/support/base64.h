#pragma once

// Base64 with the standard alphabet and "=" padding.

#include <string>
#include <string_view>

namespace support {

// One unbroken line of Base64, padded to a multiple of four characters.
[[nodiscard]] std::string EncodeBase64(std::string_view bytes);

// Lenient decoding: characters outside the alphabet (line breaks of any kind, spaces) are
// skipped. A "=" ends the current group of four, which then gives two bytes (three characters
// before it) or one (two before it). An unpadded group at the end gives the whole bytes it
// holds.
[[nodiscard]] std::string DecodeBase64(std::string_view text);

}  // namespace support
