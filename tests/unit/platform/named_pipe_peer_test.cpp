// Who is at the other end of the permission manager's pipe, over a real pipe: this process
// itself, and on Linux (as root) the pipe_peer helper run as other users, one with a name and
// one the system has no name for.

#include "platform/named_pipe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/named_event.h"
#include "platform/process_control.h"
#include "platform/system_facts.h"
#include "support/background_program.h"
#include "support/file_guards.h"
#include "support/pipe_wait.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"

namespace platform {
namespace {

using test_support::IsWindows;
using test_support::ScopedTempFolder;

// A bare server of a pipe of its own (on Linux in a scratch folder that other users may pass
// through) that records who each connection is from and ends it at once. Waiting for the pipe
// connects too on Linux, so the peer of interest is the last one.
class PeerRecordingServer {
 public:
  PeerRecordingServer()
      : run_folder_(folder_.File("run")),
        environment_(std::make_unique<test_support::ScopedEnvironment>(
            "VELLORO_SERVICE_RUNTIME_DIR", run_folder_)),
        pipe_name_("\\\\.\\pipe\\" + test_support::UniqueName("VelloroPeerTest")),
        stop_name_(test_support::UniqueName("VelloroPeerTestStop")) {
    // Passable for the other users' processes, closed to their writes.
    namespace fs = std::filesystem;
    fs::create_directory(fs::u8path(run_folder_));
    constexpr fs::perms kPassable = fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec;
    fs::permissions(fs::u8path(folder_.path()), kPassable);
    fs::permissions(fs::u8path(run_folder_), kPassable);
    NamedEvent::Outcome outcome{};
    stop_ = NamedEvent::CreateOrOpen(stop_name_, outcome);
    peers_ = std::async(std::launch::async, [this] {
      std::vector<std::optional<PeerProcess>> peers;
      PipeServer server(pipe_name_);
      for (;;) {
        PipeAccept accepted = server.Accept(stop_);
        if (accepted.outcome != PipeAcceptOutcome::kConnected)
          return peers;
        peers.push_back(accepted.connection.PeerProcessInfo());
      }
    });
  }
  ~PeerRecordingServer() { (void)stop_.Set(); }

  [[nodiscard]] const std::string& pipe_name() const { return pipe_name_; }
  // Ends listening: the peer of the last connection, which has ended.
  [[nodiscard]] std::optional<PeerProcess> LastPeer() {
    (void)stop_.Set();
    std::vector<std::optional<PeerProcess>> peers = peers_.get();
    return peers.empty() ? std::nullopt : peers.back();
  }

 private:
  ScopedTempFolder folder_;
  std::string run_folder_;
  std::unique_ptr<test_support::ScopedEnvironment> environment_;
  std::string pipe_name_;
  std::string stop_name_;
  NamedEvent stop_;
  std::future<std::vector<std::optional<PeerProcess>>> peers_;
};

TEST(PipePeer, ThisProcessIsSeenWithItsUser) {
  PeerRecordingServer server;
  ASSERT_TRUE(test_support::WaitForPipeState(server.pipe_name(), true));
  PipeConnection client = PipeConnection::Connect(server.pipe_name());
  ASSERT_TRUE(client.IsOpen());
  char byte = 0;
  EXPECT_FALSE(client.ReadSome(&byte, 1).has_value()) << "ended by the server once it looked";
  const std::optional<PeerProcess> peer = server.LastPeer();
  ASSERT_TRUE(peer.has_value());
  EXPECT_EQ(peer->process_id, CurrentProcessId());
  const std::optional<std::string> own_name = QueryUserName();
  ASSERT_TRUE(own_name.has_value());
  if (IsWindows()) {
    // "DOMAIN\name": the machine's or the domain's name before it.
    EXPECT_EQ(peer->user.substr(peer->user.rfind('\\') + 1), *own_name) << peer->user;
    EXPECT_NE(peer->user.find('\\'), std::string::npos) << peer->user;
    EXPECT_FALSE(peer->user_id.has_value());
  } else {
    EXPECT_EQ(peer->user, *own_name);
    EXPECT_EQ(peer->user_id, test_support::EffectiveUser());
  }
}

TEST(PipePeer, AnotherProcessIsSeenAsItself) {
  PeerRecordingServer server;
  ASSERT_TRUE(test_support::WaitForPipeState(server.pipe_name(), true));
  // The helper greets; this bare server ends the connection instead of answering.
  EXPECT_EQ(test_support::RunProgram(test_support::PeerProgram(), {"greet", server.pipe_name()}),
            1u);
  const std::optional<PeerProcess> peer = server.LastPeer();
  ASSERT_TRUE(peer.has_value());
  EXPECT_NE(peer->process_id, CurrentProcessId());
  EXPECT_NE(peer->process_id, 0u);
  const std::optional<std::string> own_name = QueryUserName();
  ASSERT_TRUE(own_name.has_value());
  EXPECT_EQ(peer->user.substr(peer->user.rfind('\\') + 1), *own_name) << peer->user;
}

TEST(PipePeer, AnotherUsersProcessIsSeenWithThatUser) {
  if (IsWindows())
    GTEST_SKIP() << "Wine runs every process as the one user of its prefix";
  if (!test_support::RunsAsRoot())
    GTEST_SKIP() << "running a program as another user needs root";
  struct OtherUser {
    uint32_t uid;
    const char* name;
  };
  // "nobody" has a name; 54321 has none, and is given as its number.
  for (const OtherUser& other : {OtherUser{65534, "nobody"}, OtherUser{54321, "54321"}}) {
    SCOPED_TRACE(other.name);
    PeerRecordingServer server;
    ASSERT_TRUE(test_support::WaitForPipeState(server.pipe_name(), true));
    EXPECT_EQ(test_support::RunProgramAsUser(other.uid, other.uid, test_support::PeerProgram(),
                                             {"greet", server.pipe_name()}),
              1);
    const std::optional<PeerProcess> peer = server.LastPeer();
    ASSERT_TRUE(peer.has_value());
    EXPECT_EQ(peer->user_id, other.uid);
    EXPECT_EQ(peer->user, other.name);
    EXPECT_NE(peer->process_id, CurrentProcessId());
  }
}

}  // namespace
}  // namespace platform
