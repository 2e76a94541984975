// The main application beside the client: whether it is there, starting it with the run's
// command line, and starting it again after an update. Real probe programs in a scratch client
// folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "platform/client_paths.h"
#include "platform/host_application.h"
#include "platform/process_control.h"
#include "session/main_application.h"
#include "session/run_context.h"
#include "support/captured_log.h"
#include "support/close_probes.h"
#include "support/scoped_environment.h"

namespace session {
namespace {

using test_support::CloseProbes;
using test_support::ReadProbeReport;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr int32_t kShowMinimizedNoActivate = 7;  // SW_SHOWMINNOACTIVE

// The Windows shell tells the user of a refused start with a box of its own, which waits for
// an answer; this closes every window of the test process, as a user would, while it lives.
class OwnWindowCloser {
 public:
  OwnWindowCloser() {
    if (!test_support::IsWindows())
      return;
    thread_ = std::thread([this] {
      while (!done_) {
        platform::ProcessHandle::Open(platform::CurrentProcessId()).RequestClose();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~OwnWindowCloser() {
    done_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class MainApplicationTest : public testing::Test {
 protected:
  // The main application of a client in the probes' folder, its record naming `name`.
  MainApplication& Application(const std::string& name) {
    record_ = {};
    EXPECT_EQ(config::SetRecordField(record_, "main_executable", name), std::nullopt);
    application_ =
        std::make_unique<MainApplication>(record_, log_.log(), client_, context_, *host_);
    return *application_;
  }
  // The command line that makes the probe report to `ready_file` and then run on.
  static std::string ProbeCommandLine(const std::string& mode, const std::string& ready_file) {
    return mode + " \"" + ready_file + "\" 60000 --open \"my doc.txt\"";
  }

  CloseProbes probes_;
  test_support::CapturedLog log_;
  config::ClientConfiguration record_{};
  const platform::ClientPaths client_ =
      platform::ClientPaths::Of(probes_.PathOf("update-client"), "");
  RunContext context_{record_, log_.log()};
  const std::unique_ptr<platform::HostApplication> host_ = platform::CreateSystemHostApplication();
  std::unique_ptr<MainApplication> application_;
};

TEST_F(MainApplicationTest, ExistsWhenTheRecordNamesAFileOrFolderThatIsThere) {
  std::filesystem::create_directory(std::filesystem::u8path(probes_.PathOf("folder")));
  test_support::WriteWholeFile(probes_.PathOf("app.exe"), "MZ");
  struct Case {
    const char* name;
    bool exists;
    bool logged;
  };
  const Case cases[] = {
      {"", false, false},
      {"missing.exe", false, true},
      {"app.exe", true, false},
      {"folder", true, false},
  };
  for (const Case& c : cases) {
    MainApplication& application = Application(c.name);
    EXPECT_EQ(application.Path(), probes_.PathOf(c.name));
    EXPECT_EQ(application.Exists(), c.exists) << c.name;
    const std::string expected_log =
        c.logged ? "\tMain application program not found:\t" + probes_.PathOf(c.name) + "\r\n" : "";
    EXPECT_EQ(log_.Fresh(), expected_log) << c.name;
  }
}

TEST_F(MainApplicationTest, MissingOrUnnamedApplicationIsNeitherLaunchedNorRelaunched) {
  EXPECT_FALSE(Application("").Launch());
  EXPECT_FALSE(Application("").Relaunch());
  EXPECT_EQ(log_.Fresh(), "") << "an unnamed application is not looked for";

  EXPECT_FALSE(Application("missing.exe").Launch());
  EXPECT_FALSE(Application("missing.exe").Relaunch());
  const std::string not_found =
      "\tMain application program not found:\t" + probes_.PathOf("missing.exe") + "\r\n";
  EXPECT_EQ(log_.Fresh(), not_found + not_found);
}

TEST_F(MainApplicationTest, LaunchedApplicationGetsTheCommandLineAndShowCommand) {
  MainApplication& application = Application(probes_.MakeCopy("MainApp"));
  const std::string ready_file = probes_.NewReadyFile();
  context_.command_line = ProbeCommandLine("polite", ready_file);
  context_.show_command = kShowMinimizedNoActivate;
  EXPECT_TRUE(application.Launch());
  const test_support::ProbeReport report = ReadProbeReport(ready_file);
  ASSERT_TRUE(report.written);
  EXPECT_THAT(report.arguments, ElementsAre("--open", "my doc.txt"));
  if (test_support::IsWindows()) {
    EXPECT_EQ(report.show_command, kShowMinimizedNoActivate);
  }
  EXPECT_EQ(log_.Fresh(), "");
}

TEST_F(MainApplicationTest, LauncherStubThatEndsAtOnceCountsAsNotStarted) {
  MainApplication& application = Application(probes_.MakeCopy("Stub"));
  const std::string ready_file = probes_.NewReadyFile();
  context_.command_line = ProbeCommandLine("stub", ready_file);
  EXPECT_FALSE(application.Launch());
  EXPECT_TRUE(ReadProbeReport(ready_file).written) << "it did start";
  EXPECT_EQ(log_.Fresh(), "") << "a start the system took is no launch error";
}

TEST_F(MainApplicationTest, StartTheSystemRefusesIsLogged) {
  // Not a program: no executable image on Windows, no execute permission on Linux.
  test_support::WriteWholeFile(probes_.PathOf("broken.exe"), "not a program");
  MainApplication& application = Application("broken.exe");
  const OwnWindowCloser closer;
  EXPECT_FALSE(application.Launch());
  // Wine's box overwrites the last error while it closes, so only the label is certain.
  EXPECT_THAT(log_.Fresh(), HasSubstr("\tFile launch failed with error"));
  EXPECT_FALSE(application.Relaunch());
  EXPECT_EQ(log_.Fresh(), "") << "a failed restart is not logged";
}

TEST_F(MainApplicationTest, RelaunchStartsTheApplicationShownAndWaitsForNothing) {
  MainApplication& application = Application(probes_.MakeCopy("Restarted"));
  const std::string ready_file = probes_.NewReadyFile();
  context_.command_line = ProbeCommandLine("polite", ready_file);
  context_.show_command = kShowMinimizedNoActivate;
  EXPECT_TRUE(application.Relaunch());
  const test_support::ProbeReport report = ReadProbeReport(ready_file);
  ASSERT_TRUE(report.written);
  EXPECT_THAT(report.arguments, ElementsAre("--open", "my doc.txt"));
  if (test_support::IsWindows()) {
    EXPECT_EQ(report.show_command, platform::kShowCommandShow);
  }

  // A program that ends at once was still started as asked.
  const std::string stub_ready = probes_.NewReadyFile();
  context_.command_line = ProbeCommandLine("stub", stub_ready);
  EXPECT_TRUE(application.Relaunch());
  EXPECT_TRUE(ReadProbeReport(stub_ready).written);
  EXPECT_EQ(log_.Fresh(), "");
}

}  // namespace
}  // namespace session
