// The service's own folders over real folders: made closed to everyone but the service, closed
// again when found open, and refused when someone else made them, could swap them (a link, a
// parent they may change) or could take them back.

#include "platform/service_state_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "support/file_guards.h"
#include "support/folder_security.h"
#include "support/followed_link.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

using test_support::IsWindows;
using test_support::ScopedTempFolder;

// SYSTEM and the Administrators, protected, passed on to what is made inside.
constexpr char kServiceDacl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Wine keeps no DACL of its own for a file: it shows one made up from the Unix mode.
bool DaclIsKept(const std::string& folder) {
  return test_support::FolderDacl(folder).rfind("D:P", 0) == 0;
}

class ServiceStateFolderTest : public testing::Test {
 protected:
  [[nodiscard]] std::string In(const std::string& relative) const {
    std::string path = scratch_.path() + "/" + relative;
    if (IsWindows()) {
      for (char& c : path)
        c = c == '/' ? '\\' : c;
    }
    return path;
  }

  ScopedTempFolder scratch_;
};

TEST_F(ServiceStateFolderTest, TheFolderAndItsMissingParentsAreMadeForTheServiceAlone) {
  const std::string folder = In("a/b/state");
  const ServiceStateFolder made = MakeServiceStateFolder(folder + (IsWindows() ? "\\" : "/"));
  ASSERT_TRUE(made.usable()) << made.refusal;
  EXPECT_EQ(made.path, folder);
  EXPECT_EQ(LookUpPath(folder), PathKind::kDirectory);
  EXPECT_TRUE(MakeServiceStateFolder(folder).usable()) << "and found again";
  if (!IsWindows()) {
    EXPECT_EQ(test_support::ModeOf(folder) & 07777, 0700u);
    EXPECT_EQ(test_support::ModeOf(In("a")) & 07777, 0755u) << "parents stay passable";
    return;
  }
  if (!DaclIsKept(folder))
    GTEST_SKIP() << "Wine keeps no DACL for a folder (it shows " +
                        test_support::FolderDacl(folder) + ", made up from the Unix mode)";
  EXPECT_EQ(test_support::FolderDacl(folder), kServiceDacl);
}

TEST_F(ServiceStateFolderTest, AFolderOfOursThatIsOpenIsClosedAgain) {
  const std::string folder = In("state");
  ASSERT_EQ(MakeDirectory(folder), MakeDirectoryResult::kCreated);
  if (!IsWindows()) {
    for (const uint32_t mode : {0755u, 0500u, 02700u}) {
      ASSERT_TRUE(test_support::SetMode(folder, mode));
      const ServiceStateFolder found = MakeServiceStateFolder(folder);
      EXPECT_TRUE(found.usable()) << found.refusal;
      EXPECT_EQ(test_support::ModeOf(folder) & 07777, 0700u) << std::oct << mode;
    }
    return;
  }
  // Everyone may change it, as if someone had opened it up.
  ASSERT_TRUE(test_support::SetFolderDacl(folder, "D:(A;OICI;FA;;;WD)"));
  const ServiceStateFolder found = MakeServiceStateFolder(folder);
  ASSERT_TRUE(found.usable()) << found.refusal;
  if (!DaclIsKept(folder))
    GTEST_SKIP() << "Wine keeps no DACL for a folder (it shows " +
                        test_support::FolderDacl(folder) + ", made up from the Unix mode)";
  EXPECT_EQ(test_support::FolderDacl(folder), kServiceDacl);
}

// `relative` ("/"-separated) below `folder`, in the system's form.
std::string Below(const ScopedTempFolder& folder, const std::string& relative) {
  std::string path = folder.path() + "/" + relative;
  if (IsWindows()) {
    for (char& c : path)
      c = c == '/' ? '\\' : c;
  }
  return path;
}

struct Planted {
  const char* what;
  // Puts it in place below the scratch folder; false when this system cannot.
  std::function<bool(const ScopedTempFolder&)> plant;
  const char* folder;   // asked for, below the scratch folder
  const char* refused;  // the path the refusal names, below the scratch folder
  const char* because;  // "" when the folder is usable after all
  bool linux_only = false;
};

bool FolderWithMode(const std::string& path, uint32_t mode) {
  return MakeDirectory(path) == MakeDirectoryResult::kCreated && test_support::SetMode(path, mode);
}

// Given to "nobody", which needs root.
bool FolderOfAnotherUser(const std::string& path) {
  return FolderWithMode(path, 0755) && test_support::SetOwner(path, 65534, 65534);
}

TEST(ServiceStateFolderRefusal, WhatOthersCouldSwapOrTakeBackIsRefused) {
  // Links the test makes stay until the case is done, and go before its folder.
  std::unique_ptr<test_support::PlantedLink> link;
  const auto linked = [&link](const char* target, const char* name) {
    return [&link, target, name](const ScopedTempFolder& base) {
      if (MakeDirectory(Below(base, target)) != MakeDirectoryResult::kCreated)
        return false;
      link = std::make_unique<test_support::PlantedLink>(test_support::LinkKind::kSymbolic,
                                                         Below(base, target), Below(base, name));
      return link->made();
    };
  };
  const auto with_mode = [](const char* name, uint32_t mode) {
    return [name, mode](const ScopedTempFolder& base) {
      return FolderWithMode(Below(base, name), mode);
    };
  };
  const auto of_another_user = [](const char* name) {
    return [name](const ScopedTempFolder& base) { return FolderOfAnotherUser(Below(base, name)); };
  };
  const std::string link_refusal =
      IsWindows() ? " is a reparse point (a junction or a link)" : " is a symbolic link";
  const Planted cases[] = {
      {"a file in the way",
       [](const ScopedTempFolder& base) {
         test_support::WriteWholeFile(Below(base, "state"), "");
         return true;
       },
       "state", "state", " is not a folder"},
      {"the folder is a link", linked("elsewhere", "state"), "state", "state",
       link_refusal.c_str()},
      {"a parent is a link", linked("elsewhere", "parent"), "parent/state", "parent",
       " is a symbolic link", true},
      {"a parent others may write to, not sticky", with_mode("shared", 0777), "shared/state",
       "shared", " can be written by other users and is not sticky", true},
      {"a parent its group may write to", with_mode("shared", 0775), "shared/state", "shared",
       " can be written by other users and is not sticky", true},
      {"a sticky parent others may write to", with_mode("tmp", 01777), "tmp/state", "tmp", "",
       true},
      {"the folder made ahead by another user", of_another_user("state"), "state", "state",
       " belongs to another user", true},
      {"a parent of another user", of_another_user("theirs"), "theirs/state", "theirs",
       " belongs to another user", true},
      {"a way up and back", with_mode("up", 0755), "up/../up/state", "up/../up/state",
       " goes up with \"..\"", true},
  };
  for (const Planted& planted : cases) {
    SCOPED_TRACE(planted.what);
    if (planted.linux_only && IsWindows())
      continue;
    const ScopedTempFolder base;
    if (!planted.plant(base)) {
      std::printf("skipped \"%s\": this system cannot make it (not root?)\n", planted.what);
      link.reset();
      continue;
    }
    const ServiceStateFolder folder = MakeServiceStateFolder(Below(base, planted.folder));
    EXPECT_EQ(folder.refusal,
              *planted.because == '\0' ? "" : Below(base, planted.refused) + planted.because);
    EXPECT_EQ(folder.path, Below(base, planted.folder)) << "named for the log";
    link.reset();
  }
}

TEST(ServiceStateFolderRefusal, ARelativePathIsRefused) {
  const ServiceStateFolder folder = MakeServiceStateFolder("velloro-state");
  EXPECT_EQ(folder.refusal, "velloro-state is not an absolute path");
  EXPECT_EQ(LookUpPath("velloro-state"), PathKind::kMissing);
}

TEST(ServiceStateFolderRoot, IsTheSystemsMachineWideDataFolder) {
  if (IsWindows()) {
    const std::string root = DefaultServiceStateRoot();
    EXPECT_EQ(root.substr(1), ":\\ProgramData\\Velloro") << "CSIDL_COMMON_APPDATA under Wine";
    return;
  }
  {
    const test_support::ScopedEnvironment unset("VELLORO_SERVICE_STATE_DIR", "");
    EXPECT_EQ(DefaultServiceStateRoot(), "/var/lib/velloro");
  }
  const test_support::ScopedEnvironment set("VELLORO_SERVICE_STATE_DIR", "/srv/state//");
  EXPECT_EQ(DefaultServiceStateRoot(), "/srv/state");
}

}  // namespace
}  // namespace platform
