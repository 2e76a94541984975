#include "session/unix_clock.h"

#include <chrono>

namespace session {

int64_t SystemUnixClock::SecondsSince1970() const {
  // The system clock counts from the Unix epoch on every target since C++20.
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace session
