// The permission manager giving a user without rights an update of an application folder that
// only root may change (Linux, run as root): the service runs as root through the systemd
// stand-in, the client as an unprivileged user, the release comes from the loopback web server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client_fixture.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"
#include "support/other_user.h"
#include "support/systemd_stand_in.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"

namespace {

using e2e_test::Find;
using test_support::JoinPath;
using testing::HasSubstr;
using testing::Not;

namespace fs = std::filesystem;

class PermissionManagerRightsTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    std::string why_not;
    user_ = test_support::OtherUser::Find(why_not);
    if (!user_)
      GTEST_SKIP() << "needs root on Linux: " << why_not;
    // The service installs only what its vendor signed, for a client that carries the key.
    ServeSignedRelease();
    Set("permission_manager_number", std::to_string(number_));
    client_path_ = EmbedClient();
    // The application folder is root's, 0755; the service's folder too.
    fs::permissions(fs::u8path(client_.path()), fs::perms(0755));
    const std::string service_folder = client_.File("service");
    fs::create_directory(fs::u8path(service_folder));
    fs::permissions(fs::u8path(service_folder), fs::perms(0755));
    service_folder_setting_ = std::make_unique<test_support::ScopedEnvironment>(
        "VELLORO_SERVICE_RUNTIME_DIR", service_folder);
    // The service's own folders, instead of the machine's.
    state_setting_ =
        std::make_unique<test_support::ScopedEnvironment>("VELLORO_SERVICE_STATE_DIR", StateRoot());
    // The log file is the user's own, so that a run without the service can tell what failed.
    test_support::WriteWholeFile(client_.File("ClientLog.txt"), "");
    user_->Own(client_.File("ClientLog.txt"));
    // The user's temporary folder and state are its own.
    user_->Own(temp_.path());
    // Root's own, made after that.
    systemd_ = std::make_unique<test_support::SystemdStandIn>();
    // Another program than the client, which the user may run.
    peer_ = test_support::ProgramPath(client_.path(), "pipe_peer");
    ASSERT_TRUE(platform::CopyFileReplacing(test_support::PeerProgram(), peer_));
  }

  void TearDown() override {
    if (installed_)
      (void)test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"});
    ClientFixture::TearDown();
  }

  [[nodiscard]] bool WaitForService() const {
    for (int i = 0; i < 300; ++i) {
      if (platform::WaitForPipe(pipe_, 100))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  [[nodiscard]] static uint32_t OwnerOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_uid : 0xFFFFFFFFu;
  }

  const uint32_t number_ = test_support::UniquePermissionManagerNumber();
  const std::string pipe_ = PermissionManager::PermissionManagerPipeName(number_);
  std::unique_ptr<test_support::ScopedEnvironment> service_folder_setting_;
  // Root's, beside the application (the temporary folder is the user's, which the service
  // would refuse as a parent of its own folders).
  [[nodiscard]] std::string StateRoot() const { return client_.File("service-state"); }
  std::unique_ptr<test_support::ScopedEnvironment> state_setting_;
  std::unique_ptr<test_support::SystemdStandIn> systemd_;
  std::optional<test_support::OtherUser> user_;
  std::string client_path_;
  std::string peer_;
  bool installed_ = false;
};

TEST_F(PermissionManagerRightsTest, TheServiceInstallsWhatTheUserMayNot) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForService()) << testing::PrintToString(systemd_->Calls()) << systemd_->Output();

  EXPECT_EQ(user_->Run(client_path_, {"/Background"}), 0u);
  const std::string log = ClientLog();
  Find(log, "Logging started\r\n\r\nPermission Manager Service is active\r\n");
  ExpectInstalled(log, 0);
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "e2e new");
  EXPECT_EQ(OwnerOf(client_.File("e2e-new.dll")), 0u) << "placed by the service";
  Find(log, "\tThe Permission Manager Service installs the release\r\n");
  // The service's folder is its own, and keeps nothing of the installation but its version.
  const std::string product = JoinPath(StateRoot(), std::to_string(number_));
  EXPECT_EQ(OwnerOf(product), 0u);
  EXPECT_EQ(std::filesystem::symlink_status(std::filesystem::u8path(product)).permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_EQ(platform::LookUpPath(JoinPath(product, "staging")), platform::PathKind::kMissing);

  // The status file, which the user may not write beside the client, is the user's own: the
  // next run knows the version it installed and finds nothing newer.
  Find(log, "\tThe status file cannot be written beside the client; it is kept in:\t");
  EXPECT_EQ(user_->Run(client_path_, {"/Background"}), 0u);
  const std::string again = ClientLog();
  Find(again, "\tCurrent version:\t2.0\r\n");
  EXPECT_THAT(again, Not(HasSubstr("File transfer status")));

  // The same user running another program is refused before its first request.
  EXPECT_EQ(user_->Run(peer_, {"greet", pipe_}), 1u);

  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"}), 0u);
  installed_ = false;
}

TEST_F(PermissionManagerRightsTest, AJournalInTheUsersFolderIsLeftAlone) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForService()) << systemd_->Output();
  // Planted where the user may write: a journal that would have a repair move a file of the
  // user's into the application's folder, or remove one of root's.
  std::filesystem::create_directories(DownloadFolder());
  const std::string journal = JoinPath(DownloadFolder(), "InstallJournal");
  test_support::WriteWholeFile(journal, "velloro-install-journal 2\nplanted\n");
  user_->Own(temp_.path());
  user_->Own(DownloadFolder());
  user_->Own(journal);

  EXPECT_EQ(user_->Run(client_path_, {"/Background"}), 0u);
  const std::string log = ClientLog();
  Find(log,
       "\tAn installation journal in the download folder is left alone: the Permission Manager "
       "Service keeps its own\r\n");
  EXPECT_THAT(log, Not(HasSubstr("Putting back the files")));
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "e2e new");
}

TEST_F(PermissionManagerRightsTest, AServiceKilledWhileItInstallsRepairsFromItsOwnJournal) {
  ServeSignedRelease({}, ManyFileRelease());
  client_path_ = EmbedClient();
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForService()) << systemd_->Output();
  const std::string unit = "velloro-permission-manager-" + std::to_string(number_) + ".service";
  ExpectKilledServiceInstallationRepaired(
      {pipe_, JoinPath(JoinPath(StateRoot(), std::to_string(number_)), "staging"),
       [this] { EXPECT_EQ(user_->Run(client_path_, {"/Background"}), 0u); },
       [this] { user_->Own(temp_.path()); }, [this, unit] { return systemd_->Kill(unit); },
       [this, unit] { return systemd_->Restart(unit); }});
}

TEST_F(PermissionManagerRightsTest, WithoutTheServiceTheFolderStaysAsItWas) {
  EXPECT_EQ(user_->Run(client_path_, {"/Background"}), 0u);
  const std::string log = ClientLog();
  Find(log, "Logging started\r\n\r\nPermission Manager Service is inactive.\r\n");
  EXPECT_THAT(log, Not(HasSubstr("Update was successful!")));
  // The standard manager says what it could not do, and leaves the folder as it was.
  const size_t moving = Find(log, "\tMoving files to directories\r\n");
  Find(log,
       "\tError moving file:\t" + JoinPath(DownloadFolder(), "UpdateFile1") +
           "\r\n\tFile destination:\t" + client_.File("e2e-new.dll") + "\r\n",
       moving);
  EXPECT_EQ(platform::LookUpPath(client_.File("e2e-new.dll")), platform::PathKind::kMissing);
}

}  // namespace
