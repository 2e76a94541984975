#pragma once

// Files that a CRC-32 cannot tell apart: four chosen bytes make any content match any CRC, which
// is why signed releases check SHA-256 as well.

#include <cstdint>
#include <string>

namespace test_support {

// `prefix` followed by the four bytes that give the whole the CRC-32 `target`.
[[nodiscard]] std::string WithCrc32(const std::string& prefix, uint32_t target);

}  // namespace test_support
