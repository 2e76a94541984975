#include "platform/clock.h"

#include <windows.h>

namespace platform {

support::LocalTime CurrentLocalTime() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return support::LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace platform
