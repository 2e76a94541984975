#include "support/crc32.h"
#include "support/crc32_kernels.h"

namespace support {

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
  // The processor's features do not change while the process runs.
  static const bool folding = crc32_internal::FoldingSupported();
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t reg = ~crc;
  return ~(folding ? crc32_internal::FoldUpdate(reg, bytes, length)
                   : crc32_internal::SlicingUpdate(reg, bytes, length));
}

}  // namespace support
