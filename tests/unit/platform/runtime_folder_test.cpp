// The Linux runtime folder (instance lock files, the permission manager's socket) when someone
// else has made it first or may write to it: its lock files and sockets are not used, and a
// private folder in the user's home takes its place.

#include "platform/runtime_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/named_mutex.h"
#include "platform/named_pipe.h"
#include "support/file_guards.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

using test_support::ScopedEnvironment;
using test_support::ScopedTempFolder;

// A user id nobody on the test machine has.
constexpr uint32_t kOtherUser = 4242;

// Googletest builds a new fixture for each test, so each one starts with an empty temporary home
// and scratch folder. HOME points at the temporary home for the length of the test, which keeps
// the fallback folder out of the real home of whoever runs it.
class RuntimeFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (test_support::IsWindows())
      GTEST_SKIP() << "Windows has no runtime folder: mutexes and pipes are kernel objects";
  }

  // Only composes the path and makes nothing, so a test can also use it to check that the fallback
  // was not created.
  [[nodiscard]] std::string Fallback() const { return home_.File(".cache/velloro/runtime"); }

  // Whether a mutex of a fresh name is created and its lock file lands in `folder`.
  static void ExpectMutexIn(const std::string& folder) {
    // Starts as failed, so a Create that never sets the outcome cannot pass the check below.
    NamedMutex::Outcome outcome = NamedMutex::Outcome::kFailed;
    // Held in a named variable so that the lock file is looked up while the mutex still exists. It
    // is given up on return, and the next planted case can then create the same name in the same
    // fallback folder again.
    const NamedMutex mutex = NamedMutex::Create("client-0C6031EE", outcome);
    EXPECT_EQ(outcome, NamedMutex::Outcome::kCreated);
    EXPECT_EQ(LookUpPath(folder + "/client-0C6031EE.lock"), PathKind::kFile) << folder;
  }

  // The order matters: home_variable_ reads home_.path() in its initialiser, so home_ must be
  // declared before it. Members are destroyed in reverse, so the variable's guard ends before the
  // folder's.
  ScopedTempFolder home_;
  ScopedTempFolder scratch_;
  ScopedEnvironment home_variable_{"HOME", home_.path()};
};

struct PlantedCase {
  const char* what;
  // Makes the folder at the path given; false when the test system cannot.
  std::function<bool(const std::string&)> plant;
  // The text that must follow the folder's path and one space in the notice.
  const char* reason;
};

TEST_F(RuntimeFolderTest, AFolderOthersCouldHaveMadeOrMayChangeIsNotUsed) {
  const PlantedCase cases[] = {
      {"another user's, open to all",
       [](const std::string& folder) {
         // The owner is changed last because giving a folder away needs root. For an ordinary user
         // the chain ends there with false and the case is skipped.
         return MakeDirectory(folder) == MakeDirectoryResult::kCreated &&
                test_support::SetMode(folder, 0777) &&
                test_support::SetOwner(folder, kOtherUser, kOtherUser);
       },
       "belongs to another user"},
      {"ours, but open to the group",
       [](const std::string& folder) {
         // The folder stays ours and others get no rights, so the group's write bit alone must be
         // enough for a refusal.
         return MakeDirectory(folder) == MakeDirectoryResult::kCreated &&
                test_support::SetMode(folder, 0770);
       },
       "can be written by other users"},
      {"a link to a folder of ours",
       [this](const std::string& folder) {
         // The target is ours and has mode 0700, so it would pass if it were named directly. Being
         // reached through a link is the one thing left to object to.
         const std::string target = scratch_.File("target");
         return MakeDirectory(target) == MakeDirectoryResult::kCreated &&
                test_support::SetMode(target, 0700) &&
                test_support::MakeSymbolicLink(target, folder);
       },
       "is not a folder"},
  };
  for (const PlantedCase& planted : cases) {
    SCOPED_TRACE(planted.what);
    // A new parent for each case keeps the name "run" free. The fallback is shared by the cases,
    // so the later ones also show that an existing private folder is taken again.
    const ScopedTempFolder parent;
    const std::string folder = parent.File("run");
    if (!planted.plant(folder)) {
      std::printf("skipped \"%s\": this system cannot make it (not root?)\n", planted.what);
      continue;
    }
    // Whoever made it may listen there as the permission manager.
    const intptr_t socket = test_support::ListenOnLocalSocket(folder + "/Velloro7");
    // Without a listening socket the wait below would fail for lack of a server and prove nothing
    // about the folder.
    ASSERT_NE(socket, -1);
    const ScopedEnvironment runtime("VELLORO_RUNTIME_DIR", folder);

    // The last part of the pipe name, Velloro7, is the name of the planted socket file, so a
    // client that looked in this folder would find a listener.
    EXPECT_FALSE(WaitForPipe("\\\\.\\pipe\\Velloro7", 200)) << "the planted socket answered";
    ExpectMutexIn(Fallback());
    // The mask keeps the nine permission bits; 0700 leaves rights to the owner alone.
    EXPECT_EQ(test_support::ModeOf(Fallback()) & 0777, 0700u);
    const std::string notice = RuntimeFolderNotice();
    EXPECT_NE(notice.find(folder + " " + planted.reason), std::string::npos) << notice;
    EXPECT_NE(notice.find("the runtime folder is " + Fallback() + " instead"), std::string::npos)
        << notice;
    test_support::CloseLocalSocket(socket);
  }
}

// Covers the second source of the folder: with the program's own variable empty, it is "velloro"
// below XDG_RUNTIME_DIR, and it gets the same check before use.
TEST_F(RuntimeFolderTest, TheFolderBelowXdgRuntimeDirIsCheckedToo) {
  const std::string folder = scratch_.File("velloro");
  ASSERT_EQ(MakeDirectory(folder), MakeDirectoryResult::kCreated);
  ASSERT_TRUE(test_support::SetMode(folder, 0777));
  // Root can plant another user's folder; for anyone else the open mode has to be the reason. The
  // cause therefore depends on who runs the test, and the notice is searched for the path only.
  if (test_support::RunsAsRoot()) {
    ASSERT_TRUE(test_support::SetOwner(folder, kOtherUser, kOtherUser));
  }
  const intptr_t socket = test_support::ListenOnLocalSocket(folder + "/Velloro7");
  ASSERT_NE(socket, -1);
  const ScopedEnvironment runtime("VELLORO_RUNTIME_DIR", "");
  const ScopedEnvironment xdg("XDG_RUNTIME_DIR", scratch_.path());

  EXPECT_FALSE(WaitForPipe("\\\\.\\pipe\\Velloro7", 200));
  ExpectMutexIn(Fallback());
  EXPECT_NE(RuntimeFolderNotice().find(folder), std::string::npos);
  test_support::CloseLocalSocket(socket);
}

TEST_F(RuntimeFolderTest, AFolderOfOurOwnIsUsedAndMadeWhenMissing) {
  const std::string folder = scratch_.File("run");
  const ScopedEnvironment runtime("VELLORO_RUNTIME_DIR", folder);
  // The folder does not exist yet, so this first mutex is also what makes it.
  ExpectMutexIn(folder);
  EXPECT_EQ(test_support::ModeOf(folder) & 0777, 0700u);
  EXPECT_EQ(RuntimeFolderNotice(), "");
  // The fallback is made only when it is needed: with a good folder at hand, the home must stay
  // untouched.
  EXPECT_EQ(LookUpPath(Fallback()), PathKind::kMissing);
}

// Both choices are spoilt here, the named folder and the home that would hold the fallback.
// Creation must then fail rather than settle for the less bad of the two.
TEST_F(RuntimeFolderTest, AHomeOthersMayWriteToGivesNoFolderAtAll) {
  const std::string folder = scratch_.File("run");
  ASSERT_EQ(MakeDirectory(folder), MakeDirectoryResult::kCreated);
  ASSERT_TRUE(test_support::SetMode(folder, 0777));
  ASSERT_TRUE(test_support::SetMode(home_.path(), 0777));
  const ScopedEnvironment runtime("VELLORO_RUNTIME_DIR", folder);

  // Starts as the opposite of what is expected, so an outcome left unset is noticed.
  NamedMutex::Outcome outcome = NamedMutex::Outcome::kCreated;
  (void)NamedMutex::Create("client-0C6031EE", outcome);
  EXPECT_EQ(outcome, NamedMutex::Outcome::kFailed);
  EXPECT_EQ(LookUpPath(folder + "/client-0C6031EE.lock"), PathKind::kMissing);
  const std::string notice = RuntimeFolderNotice();
  // The notice names the home itself and not the fallback below it: whoever may write to a parent
  // folder can replace what lies inside, so the check has to reach up to the home.
  EXPECT_NE(notice.find(home_.path() + " can be written by other users"), std::string::npos)
      << notice;
  EXPECT_NE(notice.find("no runtime folder can be used"), std::string::npos) << notice;
}

}  // namespace
}  // namespace platform
