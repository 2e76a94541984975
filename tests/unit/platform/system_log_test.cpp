// Reports to the system's log come back whatever they carry and whether or not the log can be
// reached (this machine may run no syslog or event log service); what reaches the log is not
// read back here.

#include "platform/system_log.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(SystemLog, AReportReturnsWhateverItCarries) {
  ReportToSystemLog("velloro-test", "refused C:\\Users\\u\\Downloads\\setup.exe: a link");
  // A name from a request with line breaks, an empty source and a very long text.
  ReportToSystemLog("velloro-test", "forged\nMar  1 00:00:00 host sshd: accepted\r\x1b[2J");
  ReportToSystemLog("", "");
  ReportToSystemLog("velloro\ntest", std::string(100000, 'x'));
  SUCCEED();
}

}  // namespace
}  // namespace platform
