#pragma once

// The CRC-32 kernels behind support::Crc32Update. They work on the raw register: the caller
// complements before and after. Declared here for the dispatcher and for tests that compare
// every kernel against a bit-at-a-time reference.

#include <cstddef>
#include <cstdint>

namespace support::crc32_internal {

// Portable slicing-by-16 over tables built at compile time; any length.
[[nodiscard]] uint32_t SlicingUpdate(uint32_t reg, const uint8_t* data, size_t length);

// Whether the processor can run FoldUpdate (x86-64 with PCLMULQDQ).
[[nodiscard]] bool FoldingSupported();

// Carry-less multiplication folding over the first (length / 16) * 16 bytes, the rest by
// slicing. Only call when FoldingSupported().
[[nodiscard]] uint32_t FoldUpdate(uint32_t reg, const uint8_t* data, size_t length);

}  // namespace support::crc32_internal
