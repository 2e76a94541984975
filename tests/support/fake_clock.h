#pragma once

// The tests' clock: it moves only when a test moves it, and records every wait instead of
// waiting (unless `real` asks for the wait as well). Safe to read, move and wait on from any
// thread, as the wizard's and the download run's threads do.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <numeric>
#include <optional>
#include <vector>

#include "support/clock.h"

namespace test_support {

class FakeClock final : public support::Clock {
 public:
  [[nodiscard]] std::optional<uint32_t> NowMs() const override { return now_ms.load(); }
  [[nodiscard]] int64_t SecondsSince1970() const override { return seconds.load(); }
  [[nodiscard]] support::LocalTime LocalNow() const override {
    const std::lock_guard lock(mutex_);
    return local_time_;
  }
  void Sleep(uint32_t milliseconds) const override;

  // Moves the milliseconds on (from 0 when the clock could not be read).
  void AdvanceMs(uint32_t milliseconds) { now_ms = now_ms.load().value_or(0) + milliseconds; }
  void SetLocalTime(const support::LocalTime& time) {
    const std::lock_guard lock(mutex_);
    local_time_ = time;
  }
  // The waits asked for, in order, and their sum.
  [[nodiscard]] std::vector<uint32_t> Sleeps() const {
    const std::lock_guard lock(mutex_);
    return sleeps_;
  }
  [[nodiscard]] uint32_t SleptMs() const {
    const std::vector<uint32_t> sleeps = Sleeps();
    return std::accumulate(sleeps.begin(), sleeps.end(), 0u);
  }
  void ForgetSleeps() {
    const std::lock_guard lock(mutex_);
    sleeps_.clear();
  }

  // None: the clock cannot be read.
  std::atomic<std::optional<uint32_t>> now_ms{0};
  std::atomic<int64_t> seconds{1'700'000'000};
  // Each wait also lasts for real (a real service or process takes its time).
  std::atomic<bool> real{false};
  // Called after each wait is recorded, with the number of waits so far; set before the clock
  // is used.
  std::function<void(size_t)> on_sleep;

 private:
  mutable std::mutex mutex_;
  support::LocalTime local_time_{2026, 12, 18, 9, 30, 0};
  mutable std::vector<uint32_t> sleeps_;
};

}  // namespace test_support
