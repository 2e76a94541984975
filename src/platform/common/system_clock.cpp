// The system clock of both targets over their tick count and local time.

#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace platform {
namespace {

class SystemClock final : public support::Clock {
 public:
  [[nodiscard]] std::optional<uint32_t> NowMs() const override { return TickCountMs(); }
  [[nodiscard]] int64_t SecondsSince1970() const override {
    // The system clock counts from the Unix epoch on every target since C++20.
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  [[nodiscard]] support::LocalTime LocalNow() const override { return CurrentLocalTime(); }
  void Sleep(uint32_t milliseconds) const override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

}  // namespace

std::unique_ptr<support::Clock> CreateSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace platform
