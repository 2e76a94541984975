#pragma once

// The system's clock behind support::Clock, and the system readings it is made of.

#include <cstdint>
#include <memory>
#include <optional>

#include "support/clock.h"

namespace platform {

// The system's clock: GetTickCount or CLOCK_MONOTONIC for the milliseconds.
[[nodiscard]] std::unique_ptr<support::Clock> CreateSystemClock();

// The system's tick count behind NowMs.
[[nodiscard]] std::optional<uint32_t> TickCountMs();
// The system's local time behind LocalNow.
[[nodiscard]] support::LocalTime CurrentLocalTime();

}  // namespace platform
