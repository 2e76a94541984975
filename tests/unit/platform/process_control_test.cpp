/*
 * Checks that moving a ProcessHandle, by construction and by assignment, passes on the running
 * process and leaves the source closed: process id 0, and both waiting and terminating fail.
 */
#include "platform/process_control.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

}  // namespace
}  // namespace platform
