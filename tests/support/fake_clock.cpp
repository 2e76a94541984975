#include "support/fake_clock.h"

#include <chrono>
#include <thread>

namespace test_support {

void FakeClock::Sleep(uint32_t milliseconds) const {
  size_t count = 0;
  {
    const std::lock_guard lock(mutex_);
    sleeps_.push_back(milliseconds);
    count = sleeps_.size();
  }
  if (on_sleep)
    on_sleep(count);
  if (real)
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace test_support
