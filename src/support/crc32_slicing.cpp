#include <array>
#include <bit>
#include <cstring>

#include "support/crc32_kernels.h"

namespace support::crc32_internal {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;

using Tables = std::array<std::array<uint32_t, 256>, 16>;

// tables[0] is the classic byte table; tables[k][b] is the register after byte b followed by
// k zero bytes, which lets sixteen bytes be looked up independently.
constexpr Tables MakeTables() {
  Tables tables{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t reg = byte;
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg >> 1) ^ ((reg & 1u) ? kReflectedPolynomial : 0u);
    tables[0][byte] = reg;
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      const uint32_t previous = tables[k - 1][byte];
      tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

constexpr Tables kTables = MakeTables();

uint32_t LoadLittleEndian32(const uint8_t* data) {
  uint32_t value = 0;
  std::memcpy(&value, data, sizeof(value));
  if constexpr (std::endian::native == std::endian::big) {
    value = ((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) |
            (value >> 24);
  }
  return value;
}

// The four bytes of `word`, taken as bytes k+3, k+2, k+1, k from the end of a 16-byte block.
uint32_t LookUpWord(uint32_t word, size_t k) {
  return kTables[k + 3][word & 0xFFu] ^ kTables[k + 2][(word >> 8) & 0xFFu] ^
         kTables[k + 1][(word >> 16) & 0xFFu] ^ kTables[k][word >> 24];
}

}  // namespace

uint32_t SlicingUpdate(uint32_t reg, const uint8_t* data, size_t length) {
  while (length >= 16) {
    reg = LookUpWord(LoadLittleEndian32(data) ^ reg, 12) ^
          LookUpWord(LoadLittleEndian32(data + 4), 8) ^
          LookUpWord(LoadLittleEndian32(data + 8), 4) ^
          LookUpWord(LoadLittleEndian32(data + 12), 0);
    data += 16;
    length -= 16;
  }
  while (length-- > 0)
    reg = (reg >> 8) ^ kTables[0][(reg ^ *data++) & 0xFFu];
  return reg;
}

}  // namespace support::crc32_internal
