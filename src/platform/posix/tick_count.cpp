/*
 * Reads the monotonic clock as 32-bit milliseconds, or nothing if that fails.
 */
#include <time.h>

#include "platform/clock.h"

namespace platform {

std::optional<uint32_t> TickCountMs() {
  struct timespec now = {};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    return std::nullopt;
  // Truncates: 2 s and 5999999 ns give 2005.
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

}  // namespace platform
