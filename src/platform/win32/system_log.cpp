#include "platform/system_log.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

std::wstring Printable(const std::string& text) {
  std::wstring wide = win32::ToWide(text);
  for (wchar_t& c : wide) {
    if (c < 0x20 || c == 0x7f)
      c = L'?';
  }
  return wide;
}

}  // namespace

void ReportToSystemLog(const std::string& source, const std::string& text) noexcept {
  try {
    const std::wstring name = Printable(source);
    const std::wstring message = Printable(text);
    HANDLE log = RegisterEventSourceW(nullptr, name.c_str());
    if (log == nullptr)
      return;
    const wchar_t* strings[] = {message.c_str()};
    (void)ReportEventW(log, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(log);
  } catch (...) {
    // Out of memory: there is nothing to report with.
  }
}

}  // namespace platform
