/*
 * Checks how a command line is turned into a run mode, a remainder for the main application and
 * two log lines. Each row of the table gets its own record, scratch folder, log and context, so no
 * mode or switch name carries over from the row before. The context is examined while the log is
 * open, and the log file is read after the log object is gone. A second test covers the values a
 * context has before anything is parsed.
 */
#include "session/run_context.h"

#include <gtest/gtest.h>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "support/captured_log.h"
#include "support/test_files.h"
#include "support/text.h"

namespace session {
namespace {

struct ParseCase {
  const char* check_now_switch;
  const char* check_background_switch;
  const char* command_line;
  RunMode run_mode;
  const char* passed_on;  // the command line kept for the main application
  const char* log_line;
};

TEST(RunContextTest, ParseCommandLineChoosesTheRunMode) {
  // A recognised switch is cut off and the rest is passed on: "scheduler now" leaves "now". Test
  // mode and standard mode keep the whole line, leading space included. Switches match in either
  // case, and the spacing inside the rest is kept, as the two spaces before file.txt show.
  const ParseCase cases[] = {
      {"CheckNow", "Background", "", RunMode::kStandard, "",
       "Standard launch mode (no command-line options for the update client)"},
      {"CheckNow", "Background", "-checknow", RunMode::kCheckNow, "", "CheckNow mode detected"},
      // Any run of spaces, hyphens, slashes and backslashes; the rest after the first space.
      {"CheckNow", "Background", "  -/\\CHECKNOW /open  file.txt", RunMode::kCheckNow,
       "/open  file.txt", "CheckNow mode detected"},
      {"CheckNow", "Background", "/background", RunMode::kCheckBackground, "",
       "CheckBackground mode detected"},
      {"CheckNow", "Background", "scheduler now", RunMode::kScheduler, "now",
       "Scheduler mode detected"},
      // The check-now switch is compared first.
      {"Same", "Same", "same", RunMode::kCheckNow, "", "CheckNow mode detected"},
      // An empty switch name never matches, not even an empty first word.
      {"", "", "-", RunMode::kStandard, "-",
       "Standard launch mode (no command-line options for the update client)"},
      {"", "", "document.txt", RunMode::kStandard, "document.txt",
       "Standard launch mode (no command-line options for the update client)"},
      // testMode is exact and at the first character; otherwise the switches are tried.
      {"CheckNow", "Background", "testMode C:\\test.xml", RunMode::kTest, "testMode C:\\test.xml",
       "Test mode detected"},
      {"CheckNow", "Background", " testMode x.xml", RunMode::kStandard, " testMode x.xml",
       "Standard launch mode (no command-line options for the update client)"},
      {"CheckNow", "Background", "TestMode x.xml", RunMode::kStandard, "TestMode x.xml",
       "Standard launch mode (no command-line options for the update client)"},
      {"CheckNow", "Background", "CheckNow testMode", RunMode::kCheckNow, "testMode",
       "CheckNow mode detected"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.command_line);
    config::ClientConfiguration record{};
    ASSERT_EQ(config::SetRecordField(record, "check_now_switch", c.check_now_switch), std::nullopt);
    ASSERT_EQ(config::SetRecordField(record, "check_background_switch", c.check_background_switch),
              std::nullopt);
    test_support::ScopedTempFolder folder;
    const std::string log_path = folder.File("log.txt");
    {
      // The inner block ends the life of the log before its file is read back below.
      PermissionManager::FileManagerFactory file_managers(0);
      clientlog::ClientLog log(file_managers);
      log.Open(log_path, false);
      RunContext context(record, log);
      // The 5 is an arbitrary show command that must come through unchanged, whatever mode is
      // chosen.
      context.ParseCommandLine(c.command_line, 5);

      EXPECT_EQ(context.run_mode, c.run_mode);
      EXPECT_EQ(context.command_line, c.passed_on);
      EXPECT_EQ(context.show_command, 5);
    }
    const std::string text = test_support::LogFileText(log_path);
    // The search text spans both entries, so the mode line must follow the command line directly.
    // The command line is logged as it was given, before any switch is cut off: "scheduler now"
    // appears whole.
    EXPECT_NE(text.find("\tCommand line:\t" + std::string(c.command_line) + "\r\n\t" + c.log_line +
                        "\r\n"),
              std::string::npos)
        << text;
  }
}

// Nothing is parsed and the log is never opened here, so these are the values the constructor
// alone leaves.
TEST(RunContextTest, StartsAsAStandardRun) {
  config::ClientConfiguration record{};
  PermissionManager::FileManagerFactory file_managers(0);
  clientlog::ClientLog log(file_managers);
  const RunContext context(record, log);
  EXPECT_EQ(context.run_mode, RunMode::kStandard);
  EXPECT_EQ(context.command_line, "");
  EXPECT_EQ(context.show_command, 0);
}

}  // namespace
}  // namespace session
