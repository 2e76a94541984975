/*
 * Serves the system's millisecond tick count through a clock object; the 32-bit value wraps to
 * zero after about 49.7 days.
 */
#include "platform/tick_clock.h"

#include <windows.h>

namespace platform {
namespace {

class TickCountClock final : public TickClock {
 public:
  std::optional<uint32_t> NowMs() const override { return GetTickCount(); }
};

}  // namespace

std::unique_ptr<TickClock> CreateProcessClock() {
  return std::make_unique<TickCountClock>();
}

}  // namespace platform
