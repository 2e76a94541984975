/*
 * Reads the milliseconds since system start, wrapping after about 49.7 days.
 */
#include <windows.h>

#include "platform/clock.h"

namespace platform {

std::optional<uint32_t> TickCountMs() {
  return GetTickCount();
}

}  // namespace platform
