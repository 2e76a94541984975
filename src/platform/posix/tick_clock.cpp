/*
 * Supplies a millisecond TickClock over CLOCK_MONOTONIC, which setting the system time does not
 * move.
 */
#include "platform/tick_clock.h"

#include <time.h>

namespace platform {
namespace {

class MonotonicClock final : public TickClock {
 public:
  std::optional<uint32_t> NowMs() const override {
    struct timespec now = {};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
      return std::nullopt;
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Drops the high bits, so the count wraps to 0 every 4294967296 ms, about 49.7 days.
    return static_cast<uint32_t>(ms);
  }
};

}  // namespace

std::unique_ptr<TickClock> CreateProcessClock() {
  return std::make_unique<MonotonicClock>();
}

}  // namespace platform
