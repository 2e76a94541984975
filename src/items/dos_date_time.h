#pragma once

// The 32-bit MS-DOS date and time that file lists give file times in: the date in the high
// 16 bits (years since 1980, month, day), the time in the low 16 bits (hours, minutes, seconds
// halved). The value carries no time zone; it converts to and from file times one to one.

#include <cstdint>
#include <optional>

#include "platform/file_system.h"

namespace items {

// Fields out of their calendar range carry over as the calendar does (month 13 is January of
// the next year, day 0 the last day of the month before).
[[nodiscard]] platform::FileTime DosDateTimeToFileTime(uint32_t date_time);

// The MS-DOS value of a file time, seconds rounded down to even; none for a time before 1980
// or after 2107, which the format cannot hold.
[[nodiscard]] std::optional<uint32_t> FileTimeToDosDateTime(platform::FileTime time);

}  // namespace items
