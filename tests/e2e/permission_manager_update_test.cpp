// A silent update carried out by the permission manager the client installed for itself, a
// service of Wine's Service Control Manager in the test prefix (Windows build). The signed
// release comes from the loopback web server; while the service runs, it installs the release
// itself. Another program on the same pipe is refused. (That remote clients are refused cannot be
// shown here: Wine's pipes have no network side.)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "client_fixture.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/named_pipe.h"
#include "support/pipe_wait.h"
#include "support/systemd_stand_in.h"
#include "support/test_pipe_server.h"

namespace {

using e2e_test::Find;
using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;

using test_support::WaitForPipeState;

class PermissionManagerUpdateTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    // The Linux service runs as root (the rights test); run as the test's own user it would
    // share the user's runtime folder, and the instance lock it takes before it serves makes
    // the user's client end with "Instance already exists".
    if (!test_support::IsWindows())
      GTEST_SKIP()
          << "Linux: covered by PermissionManagerRightsTest, which runs the service as root";
    // The service installs only what its vendor signed, for a client that carries the key.
    ServeSignedRelease();
    Set("permission_manager_number", std::to_string(number_));
    client_path_ = EmbedClient();
    // Linux: the client trusts the service's folder only while nobody else may write to it.
    const std::string service_folder = client_.File("service");
    fs::create_directory(fs::u8path(service_folder));
    fs::permissions(fs::u8path(service_folder), fs::perms::owner_all);
    service_folder_setting_ = std::make_unique<test_support::ScopedEnvironment>(
        "VELLORO_SERVICE_RUNTIME_DIR", service_folder);
    systemd_ = std::make_unique<test_support::SystemdStandIn>();
  }

  // The service's folders: the Service Control Manager starts it with the system's
  // environment, so in the common application data folder of the test prefix.
  [[nodiscard]] static std::string State() { return "C:\\ProgramData\\Velloro"; }

  void TearDown() override {
    // A service left behind would start with every later run of the test prefix.
    if (installed_)
      (void)test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"});
    systemd_.reset();
    ClientFixture::TearDown();
  }

  const uint32_t number_ = test_support::UniquePermissionManagerNumber();
  const std::string pipe_ = PermissionManager::PermissionManagerPipeName(number_);
  std::unique_ptr<test_support::ScopedEnvironment> service_folder_setting_;
  std::unique_ptr<test_support::SystemdStandIn> systemd_;
  std::string client_path_;
  bool installed_ = false;
};

TEST_F(PermissionManagerUpdateTest, TheInstalledServiceCarriesOutTheSilentUpdate) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForPipeState(pipe_, true)) << systemd_->Output();
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerCheckInstalled"}), 1u);

  ASSERT_EQ(test_support::RunProgram(client_path_, {"/Background"}), 0u);
  const std::string update_log = ClientLog();
  const size_t active =
      Find(update_log, "Logging started\r\n\r\nPermission Manager Service is active\r\n");
  ASSERT_NE(active, std::string::npos);
  EXPECT_THAT(update_log.substr(active), Not(HasSubstr("Permission Manager Service is inactive.")));
  Find(update_log, "\tThe Permission Manager Service installs the release\r\n", active);
  ExpectInstalled(update_log, active);
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "e2e new");
  // What it installed last is its own record.
  EXPECT_EQ(test_support::ReadWholeFile(test_support::JoinPath(
                test_support::JoinPath(State(), std::to_string(number_)), "installed-version")),
            "2.0");
  // Serving the update left the service running.
  EXPECT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerCheckInstalled"}), 1u);

  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"}), 0u);
  installed_ = false;
  ASSERT_TRUE(WaitForPipeState(pipe_, false));
  EXPECT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerCheckInstalled"}), 0u);
}

TEST_F(PermissionManagerUpdateTest, AnotherProgramIsRefusedWhileTheClientIsServed) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForPipeState(pipe_, true)) << systemd_->Output();

  // The service ends the connection of a program that is not the client before it reads its
  // first request: the greeting gets no answer (exit code 1; 2 would be no pipe at all).
  EXPECT_EQ(test_support::RunProgram(test_support::PeerProgram(), {"greet", pipe_}), 1u);

  // The client is served all the same, and after it the other program is still refused.
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/Background"}), 0u);
  const std::string update_log = ClientLog();
  const size_t active =
      Find(update_log, "Logging started\r\n\r\nPermission Manager Service is active\r\n");
  ASSERT_NE(active, std::string::npos);
  ExpectInstalled(update_log, active);
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "e2e new");
  EXPECT_EQ(test_support::RunProgram(test_support::PeerProgram(), {"greet", pipe_}), 1u);

  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"}), 0u);
  installed_ = false;
  ASSERT_TRUE(WaitForPipeState(pipe_, false));
}

TEST_F(PermissionManagerUpdateTest, AServiceKilledWhileItInstallsRepairsFromItsOwnJournal) {
  ServeSignedRelease({}, ManyFileRelease());
  Set("company_name", "Acme");
  client_path_ = EmbedClient();
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForPipeState(pipe_, true));
  const std::string service_name =
      "Acme: E2E Widget update permissions manager. " + std::to_string(number_) + ".";
  ExpectKilledServiceInstallationRepaired(
      {pipe_,
       test_support::JoinPath(test_support::JoinPath(State(), std::to_string(number_)), "staging"),
       [this] { EXPECT_EQ(test_support::RunProgram(client_path_, {"/Background"}), 0u); },
       {},
       [this, service_name] { return systemd_->Kill(service_name); },
       [this, service_name] { return systemd_->Restart(service_name); }});
}

}  // namespace
