/*
 * Feeds registry actions written as text (path, value name, action) to PermissionManager and
 * checks what they left behind by opening the keys directly with RegistryKey. Splitting a path
 * into hive and key is tested first, on text alone. Tests that touch the store share a fixture
 * whose ScopedRegistry supplies the key they work below: one helper turns a suffix into a full
 * text path, the others read back below the same key. Reading values as text comes near the end,
 * on values written by actions in the same test.
 */
#include "permission_manager/registry_actions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/scoped_registry.h"
#include "support/test_files.h"

namespace {

using platform::Hive;
using platform::RegistryKey;

// One row: the path is the input, the rest is the expected result. The flag is needed because the
// fallback hive is also kCurrentUser, so the hive alone cannot tell a path that names
// HKEY_CURRENT_USER from one that names no hive.
struct SplitCase {
  std::string path;
  Hive hive;
  std::string key;
  bool named;
};

TEST(SplitHiveTest, RecognisesHiveNamesInOrderAndDropsOneSeparator) {
  const SplitCase cases[] = {
      {"HKEY_CLASSES_ROOT\\.txt", Hive::kClassesRoot, ".txt", true},
      {"HKEY_CURRENT_CONFIG\\System", Hive::kCurrentConfig, "System", true},
      {"HKEY_CURRENT_USER\\Software\\Vendor", Hive::kCurrentUser, "Software\\Vendor", true},
      {"HKEY_LOCAL_MACHINE\\Software\\Vendor", Hive::kLocalMachine, "Software\\Vendor", true},
      {"HKEY_USERS\\.DEFAULT", Hive::kUsers, ".DEFAULT", true},
      // The separator is not examined, and only one is removed.
      {"HKEY_USERS/x", Hive::kUsers, "x", true},
      {"HKEY_USERS\\\\x", Hive::kUsers, "\\x", true},
      // A multi-byte separator goes whole.
      {"HKEY_USERS\xE2\x82\xAC"
       "x",
       Hive::kUsers, "x", true},
      {"HKEY_LOCAL_MACHINE", Hive::kLocalMachine, "", true},
      {"HKEY_LOCAL_MACHINE\\", Hive::kLocalMachine, "", true},
      // No hive name (names compare exactly): the whole path below HKEY_CURRENT_USER.
      {"Software\\Vendor", Hive::kCurrentUser, "Software\\Vendor", false},
      {"hkey_local_machine\\Software", Hive::kCurrentUser, "hkey_local_machine\\Software", false},
      {"", Hive::kCurrentUser, "", false},
  };
  for (const SplitCase& c : cases) {
    const PermissionManager::HiveAndKey split = PermissionManager::SplitHive(c.path);
    EXPECT_EQ(split.hive, c.hive) << c.path;
    EXPECT_EQ(split.key, c.key) << c.path;
    EXPECT_EQ(split.named_hive, c.named) << c.path;
  }
}

class RegistryActionsTest : public testing::Test {
 protected:
  // Nothing is inserted before `below`, so it must be empty or begin with a backslash: with key()
  // "K", "\a" gives "HKEY_CURRENT_USER\K\a".
  std::string UserPath(const std::string& below) const {
    return "HKEY_CURRENT_USER\\" + registry_.key() + below;
  }
  // Opens the key anew on each call, so the result shows the store after the last action. An
  // existing empty string comes back as "", which differs from nullopt.
  std::optional<std::string> UserString(const std::string& below, const std::string& name) const {
    return RegistryKey::Open(Hive::kCurrentUser, registry_.key() + below, platform::kKeyRead)
        .QueryString(name, 512);
  }
  std::optional<uint32_t> UserDword(const std::string& below, const std::string& name) const {
    return RegistryKey::Open(Hive::kCurrentUser, registry_.key() + below, platform::kKeyRead)
        .QueryDword(name);
  }
  bool UserKeyExists(const std::string& below) const {
    return RegistryKey::Open(Hive::kCurrentUser, registry_.key() + below, platform::kKeyRead)
        .IsOpen();
  }

  test_support::ScopedRegistry registry_;
};

TEST_F(RegistryActionsTest, AddBelowMissingNestedKeyCreatesItAndWritesTheWholePath) {
  const std::string path = "HKEY_LOCAL_MACHINE\\" + registry_.key() + "\\Vendor\\Product";
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(path, "Path", "Add REG_SZ=C:\\App"));
  EXPECT_EQ(RegistryKey::Open(Hive::kLocalMachine, registry_.key() + "\\Vendor\\Product",
                              platform::kKeyRead)
                .QueryString("Path", 512),
            "C:\\App");
  // The same path does not exist in the user's hive.
  EXPECT_FALSE(UserKeyExists("\\Vendor"));
}

// Expected results of reading the value back both as text and as a number. Each row sets one of
// them; the empty one demands that the other read finds nothing, which pins the stored type as
// well as the data.
struct AddCase {
  std::string action;
  std::optional<std::string> text;
  std::optional<uint32_t> number;
};

TEST_F(RegistryActionsTest, AddParsesTypeAndData) {
  // In "Add REG_SZ=Hello" the type starts at index 4 and the data at index 11, so a later '='
  // belongs to the data. "-1" wraps to 0xFFFFFFFF. The literals with \x9F are split because the
  // hex escape would otherwise take the following "e" as another digit.
  const AddCase cases[] = {
      {"Add REG_SZ=Hello", "Hello", {}},
      {"Add:REG_SZ:Hello", "Hello", {}},  // separators are not examined
      {"Add REG_SZ=a=b", "a=b", {}},
      {"Add REG_SZ=Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       {}},
      {"Add REG_SZ=", "", {}},
      {"Add REG_SZ", "", {}},  // too short for data: an empty string
      {"Add REG_DWORD=15", {}, 15},
      {"Add REG_DWORD= 42", {}, 42},
      {"Add REG_DWORD=7 apples", {}, 7},
      {"Add REG_DWORD=-1", {}, 0xFFFFFFFFu},
      {"Add REG_DWORD=4294967295", {}, 0xFFFFFFFFu},
      {"Add REG_DWORD=4294967296", {}, 0},  // fits no 32-bit value
      {"Add REG_DWORD=many", {}, 0},
      {"Add REG_DWORD", {}, 0},
      {"Add", {}, 0},
      {"Add REG_BINARY=01", {}, 0},  // anything but REG_SZ is read as a number
  };
  int index = 0;
  for (const AddCase& c : cases) {
    // All rows write below one key, so each gets its own value name (v0, v1, ...); with a shared
    // name, a row that wrote nothing could pass on the previous row's value.
    const std::string name = "v" + std::to_string(index++);
    ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath(""), name, c.action)) << c.action;
    EXPECT_EQ(UserString("", name), c.text) << c.action;
    EXPECT_EQ(UserDword("", name), c.number) << c.action;
  }
}

TEST_F(RegistryActionsTest, DefaultValueIsTheUnnamedValue) {
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath(""), "(Default)", "Add REG_SZ=d"));
  EXPECT_EQ(UserString("", ""), "d");
  // The literal name must not exist either: "(Default)" is translated to the empty name, not
  // stored beside it.
  EXPECT_EQ(UserString("", "(Default)"), std::nullopt);
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath(""), "(Default)", "Delete"));
  EXPECT_EQ(UserString("", ""), std::nullopt);
}

TEST_F(RegistryActionsTest, CreateComparesExactlyAndOtherActionsDoNothing) {
  // An unknown action still returns true, so the result proves nothing by itself and each call is
  // followed by a look for the key.
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\lower"), "", "create"));
  EXPECT_FALSE(UserKeyExists("\\lower"));
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\other"), "x", "Update"));
  EXPECT_FALSE(UserKeyExists("\\other"));
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\made\\deep"), "", "Create"));
  EXPECT_TRUE(UserKeyExists("\\made\\deep"));
}

TEST_F(RegistryActionsTest, PathWithoutHiveLandsBelowCurrentUser) {
  ASSERT_TRUE(
      PermissionManager::ApplyRegistryAction(registry_.key() + "\\NoHive", "n", "Add REG_DWORD=3"));
  EXPECT_EQ(UserDword("\\NoHive", "n"), 3u);
}

TEST_F(RegistryActionsTest, RemoveAndDeleteSucceedAlsoForMissingThings) {
  // \a gets both a subkey and a value, and \keep stands beside it, so the Remove below must take a
  // whole tree and spare its neighbour.
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\a\\b"), "x", "Add REG_SZ=1"));
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\a"), "y", "Add REG_SZ=2"));
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\keep"), "z", "Add REG_SZ=3"));

  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\a"), "y", "Delete"));
  EXPECT_EQ(UserString("\\a", "y"), std::nullopt);
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\a"), "y", "Delete"));
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\missing"), "y", "Delete"));

  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\a"), "", "Remove"));
  EXPECT_FALSE(UserKeyExists("\\a\\b"));
  EXPECT_FALSE(UserKeyExists("\\a"));
  EXPECT_EQ(UserString("\\keep", "z"), "3");
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\a"), "", "Remove"));
}

TEST_F(RegistryActionsTest, RemoveOfABareHiveLeavesTheHiveAlone) {
  // This value is the witness: it sits inside the hive, so a Remove that took an empty key for the
  // hive's root would delete it too.
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath(""), "z", "Add REG_SZ=3"));
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction("HKEY_CURRENT_USER", "", "Remove"));
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction("HKEY_CURRENT_USER\\", "", "Remove"));
  EXPECT_EQ(UserString("", "z"), "3");
}

TEST_F(RegistryActionsTest, ReadRegistryTextByType) {
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\V"), "Path", "Add REG_SZ=C:\\x"));
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\V"), "Count", "Add REG_DWORD=15"));
  // -2 is stored as 0xFFFFFFFE; the reader prints it as signed, so the text comes back as it was
  // given.
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\V"), "All", "Add REG_DWORD=-2"));
  ASSERT_TRUE(PermissionManager::ApplyRegistryAction(UserPath("\\V"), "Long",
                                                     "Add REG_SZ=" + std::string(512, 'a')));
  // ReadRegistryText takes key and value name in one path and divides them at the last backslash,
  // hence the trailing one here.
  const std::string v = UserPath("\\V\\");
  // A number that cannot be read gives "0", so a caller cannot tell it from a stored 0; text that
  // cannot be read gives "". A path without a backslash names no value and gives "" for both
  // types.
  struct ReadCase {
    std::string path;
    std::string type;
    std::string text;
  } cases[] = {
      {v + "Path", "REG_SZ", "C:\\x"},
      {v + "Path", "REG_SZ_ANYTHING", "C:\\x"},  // the type is matched by its beginning
      {v + "Count", "REG_DWORD", "15"},
      {v + "All", "REG_DWORD", "-2"},
      {v + "Path", "REG_BINARY", ""},
      {v + "Count", "REG_SZ", ""},  // a number is not read as text
      {v + "Path", "REG_DWORD", "0"},
      {v + "Long", "REG_SZ", ""},  // no room for its terminator in 512 units
      {v + "Missing", "REG_SZ", ""},
      {v + "Missing", "REG_DWORD", "0"},
      {UserPath("\\NoKey\\Count"), "REG_DWORD", "0"},
      {"NoBackslash", "REG_SZ", ""},
      {"NoBackslash", "REG_DWORD", ""},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(PermissionManager::ReadRegistryText(c.path, c.type), c.text)
        << c.path << " " << c.type;
  }
}

TEST_F(RegistryActionsTest, StoreThatIsNotADatabaseFailsCleanly) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the Linux store only";
  test_support::WriteWholeFile(test_support::JoinPath(registry_.folder(), "user.sqlite"),
                               std::string(4096, 'x'));
  EXPECT_FALSE(PermissionManager::ApplyRegistryAction(UserPath(""), "", "Create"));
  EXPECT_FALSE(PermissionManager::ApplyRegistryAction(UserPath(""), "v", "Add REG_SZ=x"));
  // Delete and Remove report success here as they do for missing things; Create and Add, which
  // have to write, show the failure.
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath(""), "v", "Delete"));
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction(UserPath(""), "", "Remove"));
  EXPECT_EQ(PermissionManager::ReadRegistryText(UserPath("\\v"), "REG_SZ"), "");
  EXPECT_EQ(PermissionManager::ReadRegistryText(UserPath("\\v"), "REG_DWORD"), "0");
  // The machine hives live in their own file and still work.
  EXPECT_TRUE(PermissionManager::ApplyRegistryAction("HKEY_LOCAL_MACHINE\\" + registry_.key(), "v",
                                                     "Add REG_SZ=x"));
}

}  // namespace
