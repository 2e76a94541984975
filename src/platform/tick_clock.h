#pragma once

// A millisecond clock behind an interface, so that what measures elapsed time (the transfer
// rate meter) can be tested at any moment without waiting.

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class TickClock {
 public:
  virtual ~TickClock() = default;
  // Milliseconds since an arbitrary start, wrapping at 2^32; none when the clock cannot be read.
  [[nodiscard]] virtual std::optional<uint32_t> NowMs() const = 0;
};

// The process clock: GetTickCount on Windows, CLOCK_MONOTONIC on Linux.
[[nodiscard]] std::unique_ptr<TickClock> CreateProcessClock();

}  // namespace platform
