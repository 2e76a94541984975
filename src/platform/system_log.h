#pragma once

// The system's own log, for what the privileged service refuses on security grounds (a link
// where a download should be, a folder someone else owns): an administrator looks there, and a
// user who provoked the refusal cannot take it back. Linux: syslog(3), which journald takes,
// with LOG_AUTHPRIV and LOG_WARNING; Windows: the application event log, a warning.

#include <string>

namespace platform {

// Writes `text` under the name `source` (the ident on Linux, the event source on Windows).
// Control characters in either become "?", so that a name from a request cannot forge lines.
// Never fails loudly: when the log cannot be reached the text is lost.
void ReportToSystemLog(const std::string& source, const std::string& text) noexcept;

}  // namespace platform
