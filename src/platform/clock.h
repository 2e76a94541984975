#pragma once

#include <cstdint>

namespace platform {

struct LocalTime {
  int32_t year = 0;   // e.g. 2026
  int32_t month = 0;  // 1..12
  int32_t day = 0;
  int32_t hour = 0;  // 0..23
  int32_t minute = 0;
  int32_t second = 0;
};

[[nodiscard]] LocalTime CurrentLocalTime();

}  // namespace platform
