#pragma once

// Wall-clock time in whole seconds since 1970-01-01 UTC, behind an interface so that the
// postponement arithmetic can be tested at any moment without waiting.

#include <cstdint>

namespace session {

class UnixClock {
 public:
  virtual ~UnixClock() = default;
  [[nodiscard]] virtual int64_t SecondsSince1970() const = 0;
};

class SystemUnixClock final : public UnixClock {
 public:
  [[nodiscard]] int64_t SecondsSince1970() const override;
};

}  // namespace session
