#include "platform/system_log.h"

#include <syslog.h>

#include <mutex>

namespace platform {
namespace {

std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = '?';
  }
  return text;
}

}  // namespace

void ReportToSystemLog(const std::string& source, const std::string& text) noexcept {
  // openlog keeps the ident and the facility for the whole process: one report at a time, and
  // closed after, so that each keeps its own name.
  static std::mutex mutex;
  try {
    const std::string ident = Printable(source);
    const std::string message = Printable(text);
    const std::lock_guard lock(mutex);
    ::openlog(ident.c_str(), LOG_PID, LOG_AUTHPRIV);
    ::syslog(LOG_AUTHPRIV | LOG_WARNING, "%s", message.c_str());
    ::closelog();
  } catch (...) {
    // Out of memory: there is nothing to report with.
  }
}

}  // namespace platform
