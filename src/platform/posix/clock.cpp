#include "platform/clock.h"

#include <time.h>

namespace platform {

support::LocalTime CurrentLocalTime() {
  const time_t now = time(nullptr);
  struct tm parts = {};
  localtime_r(&now, &parts);
  return support::LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace platform
