// The built client's permission-manager switches end to end: install, check-installed, the
// service run by the service manager, and uninstall. Windows uses the Service Control Manager
// (Wine's, in the test prefix); Linux a systemd of the test's, which runs the unit's command
// line as systemd would.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "permission_manager/file_manager_factory.h"
#include "permission_manager/piped_file_management.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"
#include "support/background_program.h"
#include "support/captured_log.h"
#include "support/pipe_wait.h"
#include "support/scoped_environment.h"
#include "support/systemd_stand_in.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"

namespace {

using test_support::BuildFolder;
using test_support::JoinPath;
using test_support::ProgramPath;
using test_support::RunProgram;
using test_support::ScopedEnvironment;
using test_support::ScopedTempFolder;

using test_support::WaitForPipeState;

class PermissionManagerSwitchTest : public testing::Test {
 protected:
  PermissionManagerSwitchTest() {
    std::filesystem::create_directory(std::filesystem::u8path(run_folder_));
    std::filesystem::permissions(std::filesystem::u8path(run_folder_),
                                 std::filesystem::perms::owner_all);
    const std::string settings = folder_.File("settings.txt");
    test_support::WriteWholeFile(settings,
                                 "log_file=ClientLog.txt\nlogging_enabled=1\n"
                                 "company_name=Acme\napplication_name=Widget\n"
                                 "permission_manager_number=" +
                                     std::to_string(number_) + "\n");
    client_ = ProgramPath(folder_.File("app"), "velloro-client");
    std::filesystem::create_directory(std::filesystem::u8path(folder_.File("app")));
    const std::string tool = ProgramPath(BuildFolder(), "velloro-config");
    const std::string key = folder_.File("vendor.key");
    EXPECT_EQ(RunProgram(tool, {"keys", "--out", key}), 0u);
    // The service is there only for a client that carries its vendor's key.
    EXPECT_EQ(RunProgram(tool, {"embed", ProgramPath(BuildFolder(), "velloro-client"), "--from",
                                settings, "--public-key", key + ".pub", "--out", client_}),
              0u);
    keyless_client_ = ProgramPath(folder_.File("keyless"), "velloro-client");
    std::filesystem::create_directory(std::filesystem::u8path(folder_.File("keyless")));
    EXPECT_EQ(RunProgram(tool, {"embed", ProgramPath(BuildFolder(), "velloro-client"), "--from",
                                settings, "--out", keyless_client_}),
              0u);
  }

  ~PermissionManagerSwitchTest() override {
    // A service left behind by a failed test would start with every run of the test prefix.
    if (installed_)
      (void)RunProgram(client_, {"/PermissionManagerUninstall"});
  }

  [[nodiscard]] std::string Unit() const {
    return "velloro-permission-manager-" + std::to_string(number_) + ".service";
  }

  const uint32_t number_ = test_support::UniquePermissionManagerNumber();
  const std::string pipe_ = PermissionManager::PermissionManagerPipeName(number_);
  ScopedTempFolder folder_;
  const std::string run_folder_ = folder_.File("run");
  ScopedEnvironment service_folder_{"VELLORO_SERVICE_RUNTIME_DIR", run_folder_};
  ScopedEnvironment state_folder_{"VELLORO_SERVICE_STATE_DIR", folder_.File("state")};
  test_support::SystemdStandIn systemd_;
  std::string client_;
  std::string keyless_client_;
  bool installed_ = false;
};

TEST_F(PermissionManagerSwitchTest, InstallRunCheckAndUninstallTheService) {
  ASSERT_EQ(RunProgram(client_, {"/PermissionManagerCheckInstalled"}), 0u);
  ASSERT_EQ(RunProgram(client_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  if (!test_support::IsWindows()) {
    const std::string unit = test_support::ReadWholeFile(JoinPath(systemd_.UnitFolder(), Unit()));
    EXPECT_NE(unit.find("\nExecStart=\"" + client_ + "\" \"-PermissionManagerRun\"\n"),
              std::string::npos)
        << unit;
    // Ended by a failure, it starts again: no client can end it for everyone.
    EXPECT_NE(unit.find("\nRestart=on-failure\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("\nDescription=Acme: Widget update permissions manager. " +
                        std::to_string(number_) + ".\n"),
              std::string::npos)
        << unit;
    const std::vector<std::string> calls = systemd_.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "enable -- " + Unit());
    EXPECT_EQ(calls[1], "start -- " + Unit());
  }

  // The service runs and listens; it serves the client only, not this test program.
  ASSERT_TRUE(WaitForPipeState(pipe_, true));
  EXPECT_FALSE(PermissionManager::PipedFileManagement(pipe_).IsConnected());
  EXPECT_EQ(RunProgram(client_, {"-permissionmanagercheckinstalled"}), 1u);

  ASSERT_EQ(RunProgram(client_, {"/PermissionManagerUninstall"}), 0u);
  installed_ = false;
  // The service has left the log to the clients.
  EXPECT_NE(test_support::LogFileText(JoinPath(folder_.File("app"), "ClientLog.txt"))
                .find("\r\nPermission manager tasks invoked\r\n"),
            std::string::npos)
      << test_support::LogFileText(JoinPath(folder_.File("app"), "ClientLog.txt"));
  EXPECT_TRUE(WaitForPipeState(pipe_, false));
  EXPECT_EQ(RunProgram(client_, {"/PermissionManagerCheckInstalled"}), 0u);
  if (!test_support::IsWindows()) {
    EXPECT_EQ(platform::LookUpPath(JoinPath(systemd_.UnitFolder(), Unit())),
              platform::PathKind::kMissing);
    EXPECT_FALSE(systemd_.Running(Unit()));
    const std::vector<std::string> calls = systemd_.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "disable -- " + Unit()), calls.end());
  }
  // Installing again works: nothing of the first service is left in the way.
  ASSERT_EQ(RunProgram(client_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  EXPECT_TRUE(WaitForPipeState(pipe_, true));
}

TEST_F(PermissionManagerSwitchTest, AClientWithoutAReleaseKeyInstallsNoService) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the refusal is a message box there, which waits for a click; "
                    "PermissionManagerServiceTest shows it";
  (void)RunProgram(keyless_client_, {"/PermissionManagerInstall"});
  EXPECT_FALSE(platform::WaitForPipe(pipe_, 1000));
  EXPECT_EQ(RunProgram(keyless_client_, {"/PermissionManagerCheckInstalled"}), 0u);
  if (!test_support::IsWindows()) {
    EXPECT_EQ(platform::LookUpPath(JoinPath(systemd_.UnitFolder(), Unit())),
              platform::PathKind::kMissing);
    EXPECT_TRUE(systemd_.Calls().empty());
  }
}

}  // namespace
