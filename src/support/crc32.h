#pragma once

// CRC-32 as IEEE 802.3 defines it (reflected polynomial 0xEDB88320, all bits set at the start,
// complemented at the end): the checksum that update descriptions give for file contents and
// that the tamper check computes over document text.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace support {

// Extends `crc`, the finished CRC-32 of the bytes before `data` (0 for none), by `length`
// bytes and returns the finished CRC-32 of them all. The complements at start and end happen
// inside, so calls chain: Crc32Update(Crc32Update(0, a, n), b, m) is the CRC of a then b.
// Uses carry-less multiplication where the processor has it; every path gives the same result.
[[nodiscard]] uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

// The text CRC of update descriptions. Stateless; the file CRC, which reads through a file
// manager, is transport/file_crc.h.
class CCrc32Static {
 public:
  virtual ~CCrc32Static() = default;

  // The CRC of both bytes of every UTF-16 code unit, low byte first, skipping space, tab, LF
  // and CR wherever they stand.
  [[nodiscard]] static uint32_t ComputeText(std::u16string_view text);
  // `text` taken as UTF-8 and computed as its UTF-16 form.
  [[nodiscard]] static uint32_t ComputeText(std::string_view text);
};

}  // namespace support
