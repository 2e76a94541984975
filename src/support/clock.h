#pragma once

// Time as the client reads it and waits on it, behind one interface, so that whatever measures
// or waits (the rate meter, the postponement, the pauses of the update run, the instance retry)
// can be tested at any moment without waiting. The system's clock is platform's
// (platform/clock.h).

#include <cstdint>
#include <optional>

namespace support {

struct LocalTime {
  int32_t year = 0;   // e.g. 2026
  int32_t month = 0;  // 1..12
  int32_t day = 0;
  int32_t hour = 0;  // 0..23
  int32_t minute = 0;
  int32_t second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32; none when the clock cannot be read.
  [[nodiscard]] virtual std::optional<uint32_t> NowMs() const = 0;
  // Whole seconds since 1970-01-01 UTC.
  [[nodiscard]] virtual int64_t SecondsSince1970() const = 0;
  // The wall-clock time of the user's time zone.
  [[nodiscard]] virtual LocalTime LocalNow() const = 0;
  // Blocks the calling thread.
  virtual void Sleep(uint32_t milliseconds) const = 0;
};

}  // namespace support
