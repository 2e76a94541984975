#include "platform/process_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

// A moved-from handle that still read as open would signal the process by its number.
TEST(ProcessHandleTest, MoveCarriesTheProcessAndLeavesTheSourceClosed) {
  const std::string helper =
      test_support::ProgramPath(test_support::TestProgramsFolder(), "exit_code");
  ShellStartResult started = ShellStart(helper, "0 60000", kShowCommandShow);
  ASSERT_TRUE(started.accepted);
  ASSERT_TRUE(started.process.IsOpen());
  const uint32_t process_id = started.process.ProcessId();

  ProcessHandle moved = std::move(started.process);
  EXPECT_FALSE(started.process.IsOpen());
  EXPECT_EQ(started.process.ProcessId(), 0u);
  EXPECT_EQ(started.process.Wait(0), WaitOutcome::kFailed);
  EXPECT_FALSE(started.process.Terminate());

  // The target starts out holding this test's own process, so the assignment has to replace an
  // open handle. The id check comes before Terminate, which would otherwise end the test itself.
  ProcessHandle target = ProcessHandle::Open(CurrentProcessId());
  ASSERT_TRUE(target.IsOpen());
  target = std::move(moved);
  EXPECT_FALSE(moved.IsOpen());
  EXPECT_EQ(target.ProcessId(), process_id);
  EXPECT_EQ(target.Wait(0), WaitOutcome::kTimedOut) << "the moves left the process running";
  EXPECT_TRUE(target.Terminate());
  EXPECT_EQ(target.Wait(30000), WaitOutcome::kEnded);
}

// Linux: a started program whose handle goes without a wait is still reaped when it ends, before
// it has ended or after; a zombie would be left until the client exits.
TEST(ProcessHandleTest, AProgramLeftWithoutAWaitIsReapedWhenItEnds) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "Windows leaves no ended process behind";
  const std::string helper =
      test_support::ProgramPath(test_support::TestProgramsFolder(), "exit_code");
  for (const char* parameters : {"0", "0 300"}) {
    SCOPED_TRACE(parameters);
    ShellStartResult started = ShellStart(helper, parameters, kShowCommandShow);
    ASSERT_TRUE(started.accepted);
    const std::string entry = "/proc/" + std::to_string(started.process.ProcessId());
    if (std::string(parameters) == "0")
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ended before the handle goes
    started.process.Close();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(std::filesystem::exists(entry)) << "left a zombie";
  }
}

}  // namespace
}  // namespace platform
