// Reads arbitrary bytes as an executable (PE or ELF) and as a bare version block. Every offset
// and size in them is outside input: a malformed file gives no version, never a read past the
// bytes (AddressSanitizer stops the run at the first one).

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/executable_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)support::ReadFileVersion(support::MemoryByteSource(bytes));
  (void)support::ParseVersionInfoBlock(bytes);
  return 0;
}
