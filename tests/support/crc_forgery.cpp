#include "support/crc_forgery.h"

#include <array>

#include "support/crc32.h"

namespace test_support {
namespace {

std::array<uint32_t, 256> Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value >> 1) ^ ((value & 1) != 0 ? 0xEDB88320u : 0);
    table[i] = value;
  }
  return table;
}

}  // namespace

// Four table steps shift the register before them out entirely, so the register after them is
// made of the four table entries alone; each entry has its own top byte, which names it, going
// backwards from the wanted register. The bytes then steer the forward steps onto those entries.
std::string WithCrc32(const std::string& prefix, uint32_t target) {
  const std::array<uint32_t, 256> table = Table();
  std::array<uint8_t, 256> by_top_byte{};
  for (uint32_t i = 0; i < 256; ++i)
    by_top_byte[table[i] >> 24] = static_cast<uint8_t>(i);
  std::array<uint8_t, 4> indices{};
  uint32_t wanted = ~target;
  for (int step = 3; step >= 0; --step) {
    indices[static_cast<size_t>(step)] = by_top_byte[wanted >> 24];
    wanted = (wanted ^ table[indices[static_cast<size_t>(step)]]) << 8;
  }
  uint32_t reg = ~support::Crc32Update(0, prefix.data(), prefix.size());
  std::string out = prefix;
  for (const uint8_t index : indices) {
    out += static_cast<char>((reg ^ index) & 0xFF);
    reg = (reg >> 8) ^ table[index];
  }
  return out;
}

}  // namespace test_support
