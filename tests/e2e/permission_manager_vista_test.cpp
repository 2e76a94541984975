// The Windows Vista ways of the permission manager with the real client under Wine: the test
// prefix reports Vista to the client and to its elevated copy (Wine's per-program version), so
// the client hands its privileged steps to the copy in the temporary folder, as installer
// detection would start it with administrator rights. (Wine asks no consent and grants no
// rights: what is shown is that the copy is made, started with the action and does it.)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "client_fixture.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"
#include "support/pipe_wait.h"
#include "support/systemd_stand_in.h"
#include "support/test_pipe_server.h"

namespace {

using e2e_test::Find;
using testing::HasSubstr;
using testing::Not;

constexpr char kWineAppDefaults[] = "HKCU\\Software\\Wine\\AppDefaults\\";
constexpr char kRegProgram[] = "C:\\windows\\system32\\reg.exe";

using test_support::WaitForPipeState;

class PermissionManagerVistaTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    if (!test_support::IsWindows())
      GTEST_SKIP() << "the elevated copy is Windows Vista's";
    // The elevated copy, like the service, installs only what the vendor signed.
    ServeSignedRelease();
    Set("permission_manager_number", std::to_string(number_));
    client_path_ = EmbedClient();
    const std::string base = client_name_;
    copy_path_ = temp_.File("Update_Permissions_" + base + ".exe");
    for (const std::string& program : {base + ".exe", "Update_Permissions_" + base + ".exe"}) {
      ASSERT_EQ(test_support::RunProgram(kRegProgram, {"add", kWineAppDefaults + program, "/v",
                                                       "Version", "/d", "vista", "/f"}),
                0u);
      programs_.push_back(program);
    }
  }

  void TearDown() override {
    if (installed_)
      (void)test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"});
    for (const std::string& program : programs_)
      (void)test_support::RunProgram(kRegProgram, {"delete", kWineAppDefaults + program, "/f"});
    ClientFixture::TearDown();
  }

  [[nodiscard]] bool CopyMade() const {
    return platform::LookUpPath(copy_path_) == platform::PathKind::kFile;
  }

  const uint32_t number_ = test_support::UniquePermissionManagerNumber();
  const std::string pipe_ = PermissionManager::PermissionManagerPipeName(number_);
  std::string client_path_;
  std::string copy_path_;
  std::vector<std::string> programs_;
  bool installed_ = false;
};

// Without a service, the installation step starts the copy as a pipe server for itself,
// installs through it and sends it away afterwards.
TEST_F(PermissionManagerVistaTest, TheInstallationActivatesTheElevatedCopyAndReleasesIt) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/Background"}), 0u);
  const std::string log = ClientLog();
  const size_t inactive =
      Find(log, "Logging started\r\n\r\nPermission Manager Service is inactive.\r\n");
  ASSERT_NE(inactive, std::string::npos);
  EXPECT_THAT(log, Not(HasSubstr("Vista privilege elevation has failed!")));
  Find(log, "\tThe Permission Manager Service installs the release\r\n", inactive);
  ExpectInstalled(log, inactive);
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "e2e new");
  EXPECT_TRUE(CopyMade());
  // The farewell ended the copy: nobody serves the pipe any more.
  EXPECT_TRUE(WaitForPipeState(pipe_, false));
}

// The install and uninstall switches go to the copy, which installs the service for the
// client's own path and removes it again.
TEST_F(PermissionManagerVistaTest, InstallAndUninstallGoThroughTheElevatedCopy) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  EXPECT_TRUE(CopyMade());
  ASSERT_TRUE(WaitForPipeState(pipe_, true));
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerCheckInstalled"}), 1u);

  // The service runs the client's own executable: it serves the client.
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/Background"}), 0u);
  const std::string log = ClientLog();
  const size_t active =
      Find(log, "Logging started\r\n\r\nPermission Manager Service is active\r\n");
  ASSERT_NE(active, std::string::npos);
  ExpectInstalled(log, active);

  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"}), 0u);
  installed_ = false;
  ASSERT_TRUE(WaitForPipeState(pipe_, false));
  EXPECT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerCheckInstalled"}), 0u);
}

}  // namespace
