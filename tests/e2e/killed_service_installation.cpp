// The permission manager's service killed in the middle of an installation and started again,
// as the service manager does after a failure: it puts the application back from its own
// journal before it serves, and the next run installs the release whole.

#include <gmock/gmock.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "client_fixture.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"

namespace e2e_test {
namespace {

constexpr int kFiles = 300;

std::string OldBytes(int number) {
  return "old " + std::to_string(number);
}

bool Reachable(const std::string& pipe) {
  for (int i = 0; i < 300; ++i) {
    if (platform::WaitForPipe(pipe, 100))
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ClientFixture::ManyFileRelease() {
  std::vector<std::pair<std::string, std::string>> release;
  for (int i = 1; i <= kFiles; ++i)
    release.emplace_back("file" + std::to_string(i) + ".dat", "new copy " + std::to_string(i));
  return release;
}

void ClientFixture::ExpectKilledServiceInstallationRepaired(const KilledServiceRun& run) {
  const std::vector<std::pair<std::string, std::string>> release = ManyFileRelease();
  const auto all_old = [&] {
    for (int i = 1; i <= kFiles; ++i) {
      if (InstalledFile(release[i - 1].first) != OldBytes(i))
        return false;
    }
    return true;
  };
  // The kill must land after the first change and before the last: tried until it does.
  bool landed = false;
  for (int attempt = 1; attempt <= 10 && !landed; ++attempt) {
    // The old release in place, the new one downloaded already (the user's), so that the run
    // goes straight to the installation.
    std::filesystem::create_directories(std::filesystem::u8path(DownloadFolder()));
    for (int i = 1; i <= kFiles; ++i) {
      test_support::WriteWholeFile(client_.File(release[i - 1].first), OldBytes(i));
      test_support::WriteWholeFile(
          test_support::JoinPath(DownloadFolder(), "UpdateFile" + std::to_string(i)),
          release[i - 1].second);
    }
    if (run.own_downloads)
      run.own_downloads();
    std::thread client(run.run_client);
    const std::string third_backup = test_support::JoinPath(run.staging, "UpdateFile3.bak");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           platform::LookUpPath(third_backup) != platform::PathKind::kFile) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool killed = run.kill();
    // The client ends when its connection does; the service comes back after it (and, where
    // no client runs then, begins the log anew).
    client.join();
    ASSERT_TRUE(killed);
    landed = !all_old() && InstalledFile(release.back().first) != release.back().second;
    std::printf("attempt %d: %s\n", attempt, landed ? "landed" : "too early or too late");
    if (landed) {
      const std::string killed_log = ClientLog();
      Find(killed_log, "The Permission Manager Service could not be reached, or broke off");
      EXPECT_THAT(killed_log, testing::Not(testing::HasSubstr("Update was successful!")));
    }
    ASSERT_TRUE(run.restart());
    // The restarted service repairs before it listens.
    ASSERT_TRUE(Reachable(run.pipe));
  }
  ASSERT_TRUE(landed) << "the kill never landed during the installation";
  // Put back from the service's own journal, with nothing of it left.
  for (int i = 0; i < 100 && platform::LookUpPath(run.staging) != platform::PathKind::kMissing; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(platform::LookUpPath(run.staging), platform::PathKind::kMissing);
  EXPECT_TRUE(all_old()) << "the application is as it was before the killed installation";

  // The next run installs the release whole.
  run.run_client();
  ExpectInstalled(ClientLog(), 0);
  for (const auto& [name, bytes] : release)
    EXPECT_EQ(InstalledFile(name), bytes) << name;
}

}  // namespace e2e_test
