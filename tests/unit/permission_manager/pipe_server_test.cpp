// The listening loop: only processes of the trusted executables are served, a client that is
// killed in the middle of a request leaves the others served, the stop event ends listening,
// and a second server of the same pipe is refused.

#include "permission_manager/pipe_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "permission_manager/piped_file_management.h"
#include "platform/named_event.h"
#include "platform/named_pipe.h"
#include "platform/process.h"
#include "support/background_program.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"

namespace {

using PermissionManager::PipedFileManagement;
using test_support::PeerProgram;
using test_support::RunProgram;
using test_support::ScopedTempFolder;
using test_support::TestPipeServer;

constexpr uint32_t kServed = 0;
constexpr uint32_t kRefused = 1;

TEST(PipeServer, AnotherExecutableIsRefusedBeforeItsFirstRequest) {
  TestPipeServer server;
  EXPECT_EQ(RunProgram(PeerProgram(), {"greet", server.pipe_name()}), kRefused);
  // This test program runs the server's own executable.
  const PipedFileManagement own(server.pipe_name());
  EXPECT_TRUE(own.IsConnected());
}

TEST(PipeServer, ATrustedExecutableIsServed) {
  TestPipeServer server({.serve_helper = true});
  EXPECT_EQ(RunProgram(PeerProgram(), {"greet", server.pipe_name()}), kServed);
}

TEST(PipeServer, AClientKilledInTheMiddleOfARequestLeavesTheOthersServed) {
  TestPipeServer server({.serve_helper = true});
  ScopedTempFolder folder;
  PipedFileManagement before(server.pipe_name());
  ASSERT_TRUE(before.OpenFile(folder.File("held.bin"),
                              platform::kGenericRead | platform::kGenericWrite,
                              platform::kCreateAlways, 0));
  platform::ChildProcess stalled = platform::ChildProcess::Start(
      PeerProgram(), {"stall", server.pipe_name(), folder.File("ready")});
  ASSERT_TRUE(stalled.IsStarted());
  ASSERT_EQ(test_support::WaitForFile(folder.File("ready")), "ready");
  EXPECT_TRUE(stalled.Terminate());
  (void)stalled.Wait(10000);

  // The connection that was open before and a new one both go on.
  EXPECT_TRUE(before.WriteFile("still", 5));
  EXPECT_TRUE(before.CloseFile());
  EXPECT_EQ(test_support::ReadWholeFile(folder.File("held.bin")), "still");
  const PipedFileManagement after(server.pipe_name());
  EXPECT_TRUE(after.IsConnected());
  EXPECT_EQ(RunProgram(PeerProgram(), {"greet", server.pipe_name()}), kServed);
  EXPECT_TRUE(server.Errors().empty());
}

TEST(PipeServer, TheStopEventEndsListeningButNotTheConnections) {
  TestPipeServer server;
  ScopedTempFolder folder;
  PipedFileManagement open(server.pipe_name());
  ASSERT_TRUE(open.OpenFile(folder.File("late.bin"),
                            platform::kGenericRead | platform::kGenericWrite,
                            platform::kCreateAlways, 0));
  server.Stop();
  EXPECT_FALSE(platform::WaitForPipe(server.pipe_name(), 200));
  // A connection that was being served is served to its end.
  EXPECT_TRUE(open.WriteFile("done", 4));
  EXPECT_TRUE(open.CloseFile());
  EXPECT_EQ(test_support::ReadWholeFile(folder.File("late.bin")), "done");
  EXPECT_TRUE(server.Errors().empty());
}

TEST(PipeServer, ASecondServerOfTheSamePipeIsRefused) {
  TestPipeServer server;
  PermissionManager::PipeServerOptions options;
  options.pipe_name = server.pipe_name();
  options.stop_event_name = server.stop_event_name();
  options.is_trusted_peer = [](const platform::ExecutableIdentity&) { return true; };
  std::vector<std::string> errors;
  options.show_error = [&errors](const std::string& text, uint32_t) { errors.push_back(text); };
  PermissionManager::ServePipe(options);
  EXPECT_EQ(errors, std::vector<std::string>{"Unable to create a named pipe"});
  // The first one still serves.
  EXPECT_TRUE(PipedFileManagement(server.pipe_name()).IsConnected());
}

}  // namespace
