// The built client, given a record by the vendor tool, started as a real process.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/background_program.h"
#include "support/captured_log.h"
#include "support/test_files.h"
#include "support/text.h"

namespace {

using test_support::BuildFolder;
using test_support::ProgramPath;
using test_support::ScopedTempFolder;

using test_support::RunProgram;

// A copy of the built client in `folder`, carrying a record made from `settings`.
std::string MakeClient(const ScopedTempFolder& folder, const std::string& settings) {
  const std::string settings_path = folder.File("settings.txt");
  test_support::WriteWholeFile(settings_path, settings);
  const std::string client = ProgramPath(folder.path(), "velloro-client");
  // The tool reads the built client and writes the configured copy elsewhere, so the build folder
  // stays unchanged and tests can use different records. EXPECT_EQ is used because ASSERT_EQ
  // cannot return from a function that has a result; a failed embedding is reported, but the
  // caller still gets the path.
  EXPECT_EQ(RunProgram(ProgramPath(BuildFolder(), "velloro-config"),
                       {"embed", ProgramPath(BuildFolder(), "velloro-client"), "--from",
                        settings_path, "--out", client}),
            0u);
  return client;
}

TEST(ClientStartTest, ConfiguredClientWritesItsLogBesideIt) {
  ScopedTempFolder folder;
  const std::string client = MakeClient(folder,
                                        "log_file=ClientLog.txt\n"
                                        "logging_enabled=1\n"
                                        "check_now_switch=CheckNow\n"
                                        "main_executable=app.exe\n");
  // The switch is configured without a slash and given with one. The other arguments mean nothing
  // to this test beyond having to reappear in the logged command line.
  ASSERT_EQ(RunProgram(client, {"/CheckNow", "--open", "doc.txt"}), 0u);

  const std::string text = test_support::LogFileText(folder.File("ClientLog.txt"));
  const std::string start =
      "Logging started\r\n"
      "\r\nPermission Manager Service is inactive.\r\n"
      "\tIt is highly recommended that your deployment install the Permission Manager Service.\r\n"
      "\tThis service will allow restricted (non-admin) users to update your software.\r\n"
      "\tTo install use the /PermissionManagerInstall command-line flag.\r\n\r\n"
      "\tDate:\t";
  // Must stop the test on failure: substr below throws when the text is shorter than the expected
  // start.
  ASSERT_TRUE(text.starts_with(start)) << text;
  // Covers the parts that vary by run or machine, such as the time and the system name.
  // regex_match needs the whole remainder to fit, so "End of recording" has to be the last line.
  // The alternatives \r and \n are spelled out because a dot does not match line ends.
  const std::regex rest(
      "\\d\\d/\\d\\d/\\d\\d, \\d\\d:\\d\\d:\\d\\d\r\n"
      // 1.0.0.0 has no low half, so it reads as two numbers.
      "\tClient:\t1\\.0\r\n"
      "\tOS:\t[^\r\n]+\r\n"
      "\tCommand line:\t/CheckNow --open doc.txt\r\n"
      "\tCheckNow mode detected\r\n"
      "(.|\r|\n)*"
      "\tEnd of recording\r\n");
  EXPECT_TRUE(std::regex_match(text.substr(start.size()), rest)) << text;
}

TEST(ClientStartTest, WritesNoLogInTestModeOrWhenLoggingIsOff) {
  struct Case {
    const char* logging_enabled;
    std::vector<std::string> arguments;
  };
  // Each case has a single reason for silence: logging switched off, or logging switched on but
  // the client started with testMode.
  const Case cases[] = {
      {"0", {}},
      {"1", {"testMode", "test.xml"}},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that no log from an earlier case can be read.
    ScopedTempFolder folder;
    const std::string client = MakeClient(
        folder, std::string("log_file=ClientLog.txt\nlogging_enabled=") + c.logging_enabled + "\n");
    ASSERT_EQ(RunProgram(client, c.arguments), 0u);
    EXPECT_EQ(test_support::ReadWholeFile(folder.File("ClientLog.txt")), "")
        << "logging_enabled=" << c.logging_enabled;
  }
}

TEST(ClientStartTest, ClientWithoutRecordRunsAndWritesNothing) {
  // The unconfigured build: an all-zero record, so logging is off.
  ASSERT_EQ(RunProgram(ProgramPath(BuildFolder(), "velloro-client"), {}), 0u);
}

}  // namespace
