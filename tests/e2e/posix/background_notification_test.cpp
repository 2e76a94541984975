// A background check on Linux that finds an update it may not install without the user: there
// is no tray, so the log says what the tray icon would have shown, and a graphical session gets
// the balloon as a desktop notification (through a recording stand-in for notify-send).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "e2e/client_fixture.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using e2e_test::Find;
using test_support::ReadWholeFile;
using test_support::ScopedEnvironment;
using test_support::WriteWholeFile;
using testing::HasSubstr;

class BackgroundNotificationTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    Set("primary.config.scheme", "http://");
    Set("primary.config.host", "127.0.0.1:" + servers_.Text("http_port") + "/e2e/update.xml");
    Set("application_name", "Sample");
    Set("company_name", "Sample Company");
    // Each call: its arguments one a line, then a line of its own.
    WriteWholeFile(stand_in_, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >>'" +
                                  calls_ + "'\necho -- end -- >>'" + calls_ + "'\n");
    (void)test_support::RunProgram("/bin/chmod", {"+x", stand_in_});
  }

  const std::string stand_in_ = temp_.File("notify-send");
  const std::string calls_ = temp_.File("calls.txt");
  ScopedEnvironment notify_send_{"VELLORO_NOTIFY_SEND", stand_in_};
};

TEST_F(BackgroundNotificationTest, TheBalloonGoesToTheLogAndToTheDesktop) {
  const struct {
    const char* display;
    const char* wayland;
    const char* calls;  // what the stand-in recorded
  } cases[] = {
      {":0", "",
       "--expire-time=30000\n--\nSample\nAn update of Sample is now available!\n-- end --\n"},
      {"", "wayland-0",
       "--expire-time=30000\n--\nSample\nAn update of Sample is now available!\n-- end --\n"},
      {"", "", ""},  // no graphical session: the log alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("DISPLAY=") + c.display + " WAYLAND_DISPLAY=" + c.wayland);
    WriteWholeFile(calls_, "");
    const ScopedEnvironment display("DISPLAY", c.display);
    const ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
    const std::string log = RunClient();
    const size_t check = Find(log, "\tRemote version :\t2.0\r\n");
    const size_t tooltip =
        Find(log, "\tNo tray icon; its tooltip:\tSample Company Sample\r\n", check);
    const size_t balloon =
        Find(log, "\tTray balloon:\tSample: An update of Sample is now available!\r\n", tooltip);
    Find(log, "The update is not installed: it needs the user's consent", balloon);
    EXPECT_EQ(ReadWholeFile(calls_), c.calls);
  }
}

}  // namespace
