/*
 * Converts bytes to Base64 and back, three bytes to four characters. The encoder cuts 24-bit
 * groups into 6-bit alphabet indexes; the decoder maps characters back and collects their bits
 * until a byte is full. Neither keeps state between calls.
 */
#include "support/base64.h"

#include <cstdint>

namespace support {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, -1 for anything else.
int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes reserve (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the uint8_t casts, a negative char would sign-extend over the neighbouring bytes.
    const uint32_t group = static_cast<uint8_t>(bytes[i]) << 16 |
                           static_cast<uint8_t>(bytes[i + 1]) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += kAlphabet[group & 0x3F];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // A lone byte 0x4D becomes 0x4D0000, giving indexes 19 and 16 and so "TQ==".
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2)
      group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[group >> 18];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
    out += '=';
  }
  return out;
}

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int bit_count = 0;
  for (const char c : text) {
    if (c == '=') {
      // Padding closes the group; its leftover bits are fill, not data.
      bits = 0;
      bit_count = 0;
      continue;
    }
    const int sextet = SextetOf(c);
    if (sextet < 0)
      continue;
    bits = (bits << 6) | static_cast<uint32_t>(sextet);
    bit_count += 6;
    // Over four characters bit_count goes 6, 12 to 4, 10 to 2, 8 to 0: a byte from each but the
    // first.
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xFF);
      bits &= (1u << bit_count) - 1;
    }
  }
  return out;
}

}  // namespace support
