// The real client installing a release from a share folder into an application folder of its
// own: an installation that fails part-way, or that is killed part-way, leaves the application
// as the old release.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "platform/file_find.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "release_folder.h"
#include "support/captured_log.h"
#include "support/crc32.h"
#include "support/file_guards.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using e2e_test::Count;
using e2e_test::Find;
using e2e_test::LayRelease;
using e2e_test::Release;
using e2e_test::ReleaseFile;
using e2e_test::SameRelease;
using e2e_test::ServedName;
using e2e_test::TakeRelease;
using e2e_test::UpdateDocument;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

class ClientInstallTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    Set("primary.config.scheme", "file:");
    Set("primary.config.host", share_.File("update.xml"));
    Set("status_file", "Status.xml");
  }

  [[nodiscard]] std::string App() const { return client_.File("app"); }
  [[nodiscard]] std::string InApp(const std::string& name) const { return JoinPath(App(), name); }

  // The old release in the application folder.
  void Lay(const Release& release) { LayRelease(App(), release); }

  // A silent release of `files` on the share, in list order.
  void Publish(const std::vector<ReleaseFile>& files) {
    for (const ReleaseFile& file : files)
      WriteWholeFile(share_.File(ServedName(file.name)), file.bytes);
    WriteWholeFile(share_.File("update.xml"), UpdateDocument(App(), files));
  }

  test_support::ScopedTempFolder share_;
};

TEST_F(ClientInstallTest, AFileThatCannotBePlacedLeavesTheOldReleaseByteForByte) {
  const Release old_release = {{"one.dll", "old one"},
                               {"two.dll", "old two, longer"},
                               {"locked/three.dll", "old three"},
                               {"four.dll", "old four"}};
  Lay(old_release);
  Publish({{"one.dll", "new one"},
           {"two.dll", "new two"},
           {"locked/three.dll", "new three, longer"},
           {"four.dll", "new four"}});

  // The third file is out of the client's reach.
  std::string log;
  {
    const test_support::UnreplaceableFile guard(InApp("locked/three.dll"));
    if (!guard.guarded())
      GTEST_SKIP() << guard.reason();
    log = RunClient();
  }

  const size_t moving = Find(log, "\tMoving files to directories\r\n");
  const size_t error = Find(log, "\tError moving file:\t", moving);
  Find(log,
       "\tPut back:\t" + InApp("two.dll") + "\r\n\tPut back:\t" + InApp("one.dll") +
           "\r\n\tThe files replaced so far were put back\r\n",
       error);
  EXPECT_THAT(log, Not(HasSubstr("Update was successful!")));
  EXPECT_THAT(log, Not(HasSubstr("Put back:\t" + InApp("four.dll")))) << "never reached";
  EXPECT_TRUE(SameRelease(TakeRelease(App()), old_release));

  // With the obstacle gone the next run installs the whole release.
  const std::string next = RunClient();
  Find(next, "\r\nUpdate was successful!\r\n");
  EXPECT_TRUE(SameRelease(TakeRelease(App()), (Release{{"one.dll", "new one"},
                                                       {"two.dll", "new two"},
                                                       {"locked/three.dll", "new three, longer"},
                                                       {"four.dll", "new four"}})));
}

// Whether the journal is there and says complete, and how many client files were changed: each
// changed file's old copy waits as a backup in the download folder. (The journal announces the
// files of a group before any of them changes, so its records run ahead of the changes.)
struct JournalState {
  bool exists = false;
  size_t changes = 0;
  bool complete = false;
};

JournalState ReadJournalState(const std::string& folder, int files) {
  JournalState state;
  const std::string path = JoinPath(folder, "InstallJournal");
  state.exists = platform::LookUpPath(path) == platform::PathKind::kFile;
  state.complete = ReadWholeFile(path).find("\nC\n") != std::string::npos;
  for (int i = 1; i <= files; ++i) {
    if (platform::LookUpPath(JoinPath(folder, "UpdateFile" + std::to_string(i) + ".bak")) ==
        platform::PathKind::kFile) {
      ++state.changes;
    }
  }
  return state;
}

TEST_F(ClientInstallTest, AClientKilledWhileItInstallsIsRepairedByTheNextRun) {
  // Many files, all of them already downloaded, so that the run goes straight to a long
  // installation.
  constexpr int kFiles = 300;
  Release old_release;
  std::vector<ReleaseFile> new_release;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "file" + std::to_string(i) + ".dat";
    old_release[name] = "old " + std::to_string(i);
    new_release.push_back({name, "new copy " + std::to_string(i)});
  }
  Publish(new_release);
  const std::string client = EmbedClient();

  // The next run puts the old files back before its check. With the document away nothing is
  // installed after the repair, so that the repair shows alone; with it the release follows,
  // fetching again only what the killed run had moved into place.
  for (const bool document_there : {false, true}) {
    SCOPED_TRACE(document_there ? "document there" : "document away");
    // The kill must land after the first change and before the last: tried until it does.
    bool landed = false;
    for (int attempt = 1; attempt <= 10 && !landed; ++attempt) {
      platform::RemoveTree(App());
      platform::RemoveTree(DownloadFolder());
      (void)platform::RemoveFile(client_.File("Status.xml"));
      Lay(old_release);
      ASSERT_EQ(platform::MakeDirectory(DownloadFolder()), platform::MakeDirectoryResult::kCreated);
      for (int i = 1; i <= kFiles; ++i) {
        WriteWholeFile(JoinPath(DownloadFolder(), "UpdateFile" + std::to_string(i)),
                       new_release[i - 1].bytes);
      }
      platform::ChildProcess process = platform::ChildProcess::Start(client, {"/Background"});
      ASSERT_TRUE(process.IsStarted());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < deadline && !process.Wait(0)) {
        // The third file's old copy kept: one look, so that the kill follows at once.
        if (platform::LookUpPath(JoinPath(DownloadFolder(), "UpdateFile3.bak")) ==
            platform::PathKind::kFile) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      process.Terminate();
      (void)process.Wait(10000);
      const JournalState state = ReadJournalState(DownloadFolder(), kFiles);
      landed = state.exists && state.changes > 0 && !state.complete;
      std::printf("attempt %d: journal %s, %zu changes%s\n", attempt,
                  state.exists ? "left" : "gone", state.changes,
                  state.complete ? ", complete" : "");
    }
    ASSERT_TRUE(landed) << "the kill never landed during the installation";
    const std::string killed_log = ClientLog();
    EXPECT_THAT(killed_log, HasSubstr("\tMoving files to directories\r\n"));
    EXPECT_THAT(killed_log, Not(HasSubstr("Update was successful!")));
    EXPECT_FALSE(SameRelease(TakeRelease(App()), old_release)) << "left half updated";

    if (!document_there) {
      ASSERT_TRUE(platform::MoveFileNoReplace(share_.File("update.xml"), share_.File("away.xml")));
    }
    const std::string log = RunClient();
    const size_t repair =
        Find(log, "\r\nPutting back the files of an installation that was stopped part-way\r\n");
    const size_t done = Find(log, "\tThe files replaced so far were put back\r\n", repair);
    EXPECT_GT(Count(log, "\tPut back:\t"), 0u);
    EXPECT_THAT(log, Not(HasSubstr("Unable to put back")));
    if (document_there) {
      ExpectInstalled(log, done);
      EXPECT_TRUE(SameRelease(TakeRelease(App()), e2e_test::Installed(new_release)));
    } else {
      Find(log, "\r\nUpdate will not be undertaken\r\n", done);
      EXPECT_TRUE(SameRelease(TakeRelease(App()), old_release));
      EXPECT_FALSE(DownloadFolderExists());
      ASSERT_TRUE(platform::MoveFileNoReplace(share_.File("away.xml"), share_.File("update.xml")));
    }
  }
}

// Another client (of another name, or another user's) installing into the same folder holds
// its lock: this client waits, changes nothing meanwhile, and installs once the other ends.
TEST_F(ClientInstallTest, AnInstallationWaitsWhileAnotherHoldsTheApplicationFolder) {
  const Release old_release = {{"one.dll", "old one"}, {"two.dll", "old two"}};
  Lay(old_release);
  Publish({{"one.dll", "new one"}, {"two.dll", "new two"}});
  const std::string client = EmbedClient();

  platform::FileLock::Outcome outcome = platform::FileLock::Outcome::kFailed;
  uint32_t error = 0;
  platform::FileLock held =
      platform::FileLock::TryLock(client_.File("VelloroInstall.lock"), outcome, error);
  ASSERT_EQ(outcome, platform::FileLock::Outcome::kLocked);
  platform::ChildProcess process = platform::ChildProcess::Start(client, {"/Background"});
  ASSERT_TRUE(process.IsStarted());
  const std::string waiting =
      "\tAnother installation is running in the application folder; waiting:\t";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ClientLog().find(waiting) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline && !process.Wait(0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A while longer, in case the client went on regardless.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(TakeRelease(App()), old_release) << "changed while the other installation ran";
  EXPECT_THAT(ClientLog(), Not(HasSubstr("Moving files to directories")));
  held.Release();
  ASSERT_EQ(process.Wait(60000), std::optional<uint32_t>(0));

  const std::string log = ClientLog();
  const size_t wait = Find(log, waiting);
  const size_t ended = Find(log, "\tThe other installation has ended\r\n", wait);
  const size_t moving = Find(log, "\tMoving files to directories\r\n", ended);
  Find(log, "\r\nUpdate was successful!\r\n", moving);
  EXPECT_EQ(TakeRelease(App()), (Release{{"one.dll", "new one"}, {"two.dll", "new two"}}));
}

// The log cannot be opened beside the client: it goes, under its own name, to the temporary
// folder, and says so. Made here by a folder where the log file would be, which works on both
// targets (root, and Wine, write to folders whatever their modes say).
TEST_F(ClientInstallTest, ALogThatCannotBeWrittenBesideTheClientGoesToTheTemporaryFolder) {
  Lay({{"one.dll", "old one"}});
  Publish({{"one.dll", "new one"}});
  ASSERT_EQ(platform::MakeDirectory(client_.File("ClientLog.txt")),
            platform::MakeDirectoryResult::kCreated);
  EXPECT_EQ(test_support::RunProgram(EmbedClient(), {"/Background"}), 0u);

  const std::string log = test_support::LogFileText(temp_.File("ClientLog.txt"));
  const size_t os = Find(log, "\tOS:\t");
  const size_t cannot =
      Find(log,
           "\tThe log cannot be written in the client's folder:\t" + client_.File("ClientLog.txt") +
               "\r\n"
               "\tThe log is written to the temporary folder:\t" +
               temp_.File("ClientLog.txt") + "\r\n",
           os);
  Find(log, "\r\nUpdate was successful!\r\n", cannot);
  EXPECT_EQ(TakeRelease(App()), (Release{{"one.dll", "new one"}}));
}

// A user who may not write the client's folder: the failure to install is in the log in the
// user's temporary folder, not lost. As root the client runs as "nobody"; as another user the
// folder is made read-only.
TEST_F(ClientInstallTest, ARestrictedUsersFailedInstallationIsLoggedInTheTemporaryFolder) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "Wine runs as this user (root here) and writes any folder: a folder the "
                    "client cannot write cannot be made under Wine";
  constexpr uint32_t kNobody = 65534;
  const Release old_release = {{"one.dll", "old one"}};
  Lay(old_release);
  Publish({{"one.dll", "new one"}});
  const std::string client = EmbedClient();

  // The restricted user's own folders: temporary, runtime, settings and home.
  const test_support::ScopedTempFolder own;
  const std::string tmp = own.path();
  const test_support::ScopedEnvironment variables[] = {
      {"TMPDIR", tmp},
      {"TMP", tmp},
      {"TEMP", tmp},
      {"HOME", tmp},
      {"VELLORO_RUNTIME_DIR", own.File("run")},
      {"VELLORO_REGISTRY_DIR", own.File("registry")},
      {"VELLORO_KEY_FILE", own.File("key")},
  };
  int exit_code = -1;
  if (test_support::RunsAsRoot()) {
    ASSERT_TRUE(test_support::SetOwner(tmp, kNobody, kNobody));
    ASSERT_TRUE(test_support::SetMode(tmp, 0700));
    ASSERT_TRUE(test_support::SetMode(client, 0755));
    exit_code = test_support::RunProgramAsUser(kNobody, kNobody, client, {"/Background"});
  } else {
    ASSERT_TRUE(test_support::SetMode(client_.path(), 0555));
    exit_code = static_cast<int>(test_support::RunProgram(client, {"/Background"}));
    ASSERT_TRUE(test_support::SetMode(client_.path(), 0755));
  }
  ASSERT_EQ(exit_code, 0);

  EXPECT_EQ(platform::LookUpPath(client_.File("ClientLog.txt")), platform::PathKind::kMissing);
  const std::string log = test_support::LogFileText(JoinPath(tmp, "ClientLog.txt"));
  const size_t cannot = Find(log, "\tThe log cannot be written in the client's folder:\t" +
                                      client_.File("ClientLog.txt") + "\r\n");
  // The lock file cannot be made there either; the installation is still tried, and fails.
  const size_t unlocked = Find(log,
                               "\tThe application folder cannot be locked for the installation; "
                               "it goes on without the lock:\t",
                               cannot);
  Find(log, "Moving files to directories", unlocked);
  EXPECT_THAT(log, Not(HasSubstr("Update was successful!")));
  EXPECT_EQ(TakeRelease(App()), old_release);
}

}  // namespace
