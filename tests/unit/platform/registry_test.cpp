/*
 * Creates, opens, changes and deletes registry keys, and checks the database files in which Linux
 * keeps them. The fixture's Create and Open put their paths below the key of registry_, and the
 * tests often open a second handle to show that what one writes another reads. The last three
 * tests are for Linux only: they look at where the files are made, put unusable content in their
 * place, and let two other processes write at the same time.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/background_program.h"
#include "support/scoped_environment.h"
#include "support/scoped_registry.h"
#include "support/test_files.h"

namespace {

using platform::Hive;
using platform::RegistryKey;

class RegistryTest : public testing::Test {
 protected:
  // The text is joined to the scoped key as it stands, so it is either empty, for that key itself,
  // or begins with a backslash.
  RegistryKey Create(const std::string& below, uint32_t access = platform::kKeyReadWrite,
                     Hive hive = Hive::kCurrentUser) const {
    return RegistryKey::Create(hive, registry_.key() + below, access);
  }
  RegistryKey Open(const std::string& below, uint32_t access = platform::kKeyRead,
                   Hive hive = Hive::kCurrentUser) const {
    return RegistryKey::Open(hive, registry_.key() + below, access);
  }

  // gtest makes a new fixture for each test, so none sees the keys of another; the test that first
  // opens a key not yet created counts on this.
  test_support::ScopedRegistry registry_;
};

TEST_F(RegistryTest, ValuesRoundTripAndNamesIgnoreLetterCase) {
  RegistryKey key = Create("\\Vendor\\Product");
  ASSERT_TRUE(key.IsOpen());
  EXPECT_TRUE(key.SetString("Path",
                            "C:\\Gr\xC3\xBC\xC3\x9F"
                            "e"));
  // The largest DWORD, so that a value read as signed or taken for an error mark would show.
  EXPECT_TRUE(key.SetDword("Count", 0xFFFFFFFFu));
  EXPECT_TRUE(key.SetString("", "default"));

  // This handle stays open while key changes the values below, so it must read the current state
  // and not what was there when it was opened.
  const RegistryKey again = Open("\\VENDOR\\product");
  ASSERT_TRUE(again.IsOpen());
  EXPECT_EQ(again.QueryString("PATH", 512),
            "C:\\Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(again.QueryDword("count"), 0xFFFFFFFFu);
  // The empty name stands for the key's default value.
  EXPECT_EQ(again.QueryString("", 512), "default");
  // Values of the other type read as nothing.
  EXPECT_EQ(again.QueryDword("Path"), std::nullopt);
  EXPECT_EQ(again.QueryString("Count", 512), std::nullopt);
  EXPECT_EQ(again.QueryString("Missing", 512), std::nullopt);

  // Setting a value of another type replaces it.
  EXPECT_TRUE(key.SetDword("path", 7));
  EXPECT_EQ(again.QueryDword("Path"), 7u);
  EXPECT_EQ(again.QueryString("Path", 512), std::nullopt);
  EXPECT_TRUE(key.DeleteValue("PATH"));
  // The first call removed the value under another spelling, so there is nothing left to delete
  // and the call says so.
  EXPECT_FALSE(key.DeleteValue("Path"));
  EXPECT_EQ(again.QueryDword("Path"), std::nullopt);
}

TEST_F(RegistryTest, StringLimitCountsUtf16UnitsAndTheTerminator) {
  RegistryKey key = Create("");
  const std::string smiles = "\xF0\x9F\x98\x80\xF0\x9F\x98\x80";  // four UTF-16 units
  ASSERT_TRUE(key.SetString("Fits", std::string(7, 'a')));
  ASSERT_TRUE(key.SetString("Long", std::string(8, 'a')));
  ASSERT_TRUE(key.SetString("Wide", smiles));
  // Seven letters and the terminator make exactly 8. Eight letters need 9, and the query then
  // gives nothing instead of a shortened text.
  EXPECT_EQ(key.QueryString("Fits", 8), std::string(7, 'a'));
  EXPECT_EQ(key.QueryString("Long", 8), std::nullopt);
  // Each character takes four bytes in UTF-8 but two units in UTF-16, so the two need 4 units and
  // the terminator, 5 in all. Counting bytes would ask for 9.
  EXPECT_EQ(key.QueryString("Wide", 5), smiles);
  EXPECT_EQ(key.QueryString("Wide", 4), std::nullopt);
  // A limit of 0 has no room even for the terminator.
  EXPECT_EQ(key.QueryString("Fits", 0), std::nullopt);
}

TEST_F(RegistryTest, OpenFindsOnlyExistingKeysAndHivesAreSeparate) {
  EXPECT_FALSE(Open("").IsOpen());
  ASSERT_TRUE(Create("\\a\\b").IsOpen());
  EXPECT_TRUE(Open("\\a").IsOpen());
  EXPECT_FALSE(Open("\\a\\c").IsOpen());
  // The same path exists in the user's hive by now, so finding it here would mean that the hives
  // are mixed.
  EXPECT_FALSE(Open("", platform::kKeyRead, Hive::kLocalMachine).IsOpen());
  // Empty names between separators are passed over, but a path cannot begin with one.
  EXPECT_TRUE(Create("\\t\\").IsOpen());
  EXPECT_TRUE(Open("\\t").IsOpen());
  EXPECT_TRUE(Create("\\x\\\\y").IsOpen());
  EXPECT_TRUE(Open("\\x\\y").IsOpen());
  EXPECT_FALSE(
      RegistryKey::Create(Hive::kCurrentUser, "\\" + registry_.key(), platform::kKeyReadWrite)
          .IsOpen());

  // Both hives get a value of the same name at the same path, and each must give back its own.
  RegistryKey machine = Create("", platform::kKeyReadWrite, Hive::kLocalMachine);
  ASSERT_TRUE(machine.SetString("Where", "machine"));
  EXPECT_TRUE(Create("").SetString("Where", "user"));
  EXPECT_EQ(Open("").QueryString("Where", 512), "user");
  EXPECT_EQ(Open("", platform::kKeyRead, Hive::kLocalMachine).QueryString("Where", 512), "machine");
}

TEST_F(RegistryTest, AccessLimitsWhatAKeyMayDo) {
  ASSERT_TRUE(Create("").SetString("v", "x"));
  RegistryKey read_only = Open("", platform::kKeyRead);
  ASSERT_TRUE(read_only.IsOpen());
  EXPECT_FALSE(read_only.SetString("v", "y"));
  EXPECT_FALSE(read_only.DeleteValue("v"));
  EXPECT_EQ(read_only.QueryString("v", 512), "x");
  // The right to set values does not include reading them, so the value reads as missing although
  // it is there.
  EXPECT_EQ(Open("", platform::kKeySetValue).QueryString("v", 512), std::nullopt);
}

TEST_F(RegistryTest, DeleteKeyTreeRemovesSubkeysAndValuesOnly) {
  RegistryKey deep = Create("\\a\\b\\c");
  ASSERT_TRUE(deep.SetString("v", "x"));
  // A neighbour whose name begins like the deleted key's: removing by a plain text prefix would
  // take it along.
  ASSERT_TRUE(Create("\\a2").IsOpen());

  // The capital letter shows that deleting ignores letter case, as opening does.
  EXPECT_TRUE(platform::DeleteKeyTree(Hive::kCurrentUser, registry_.key() + "\\A"));
  EXPECT_FALSE(Open("\\a").IsOpen());
  EXPECT_TRUE(Open("\\a2").IsOpen());
  // The tree is gone, so deleting it again reports failure.
  EXPECT_FALSE(platform::DeleteKeyTree(Hive::kCurrentUser, registry_.key() + "\\a"));
  // A key that was deleted under an open handle takes no more values.
  EXPECT_FALSE(deep.SetString("v", "y"));
  // Recreated keys start empty.
  EXPECT_EQ(Create("\\a\\b\\c").QueryString("v", 512), std::nullopt);

  // The hive itself is never emptied.
  EXPECT_FALSE(platform::DeleteKeyTree(Hive::kCurrentUser, ""));
  // A lone backslash holds no key name and so must not pass for the hive either.
  EXPECT_FALSE(platform::DeleteKeyTree(Hive::kCurrentUser, "\\"));
  EXPECT_TRUE(Open("\\a2").IsOpen());
}

TEST_F(RegistryTest, LinuxStoreFilesAndFolders) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the Linux store only";
  ASSERT_TRUE(Create("").IsOpen());
  // Writing to this hive is what brings machine.sqlite into being; the line above made only the
  // user's file.
  ASSERT_TRUE(Create("", platform::kKeyReadWrite, Hive::kClassesRoot).SetDword("v", 1));
  EXPECT_TRUE(std::filesystem::exists(registry_.folder() + "/user.sqlite"));
  EXPECT_TRUE(std::filesystem::exists(registry_.folder() + "/machine.sqlite"));
  // HKEY_CLASSES_ROOT shares the machine file but is a tree of its own.
  EXPECT_FALSE(Open("", platform::kKeyRead, Hive::kLocalMachine).IsOpen());

  // Without a redirection the user's hive sits below the XDG configuration folder, private.
  test_support::ScopedTempFolder home;
  const test_support::ScopedEnvironment no_redirect("VELLORO_REGISTRY_DIR", "");
  const test_support::ScopedEnvironment config("XDG_CONFIG_HOME", home.path() + "/config");
  // The config folder does not exist yet, so the store has to make the folders on the way as well
  // as the file.
  ASSERT_TRUE(RegistryKey::Create(Hive::kCurrentUser, "Software\\x", platform::kKeyReadWrite)
                  .SetString("v", "x"));
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/config/velloro/registry.sqlite"));
  EXPECT_EQ(std::filesystem::status(home.path() + "/config/velloro").permissions(),
            std::filesystem::perms::owner_all);
}

TEST_F(RegistryTest, LinuxStoreThatCannotBeUsedFailsEveryOperation) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the Linux store only";
  const std::string store = registry_.folder() + "/user.sqlite";
  // The first content is no SQLite database at all. The second is the 16-byte SQLite header
  // without its closing NUL, a file cut short.
  for (const std::string& content : {std::string(4096, 'x'), std::string("SQLite format 3")}) {
    test_support::WriteWholeFile(store, content);
    EXPECT_FALSE(Create("").IsOpen());
    EXPECT_FALSE(Open("").IsOpen());
    EXPECT_FALSE(platform::DeleteKeyTree(Hive::kCurrentUser, registry_.key()));
    // The file must be left byte for byte as it was, not replaced by a new empty store.
    EXPECT_EQ(test_support::ReadWholeFile(store), content);
  }
  // A store folder that cannot be made.
  const test_support::ScopedEnvironment blocked("VELLORO_REGISTRY_DIR", store + "/below");
  // The folder would lie below user.sqlite, which is a regular file, so it cannot be made.
  EXPECT_FALSE(Create("").IsOpen());
}

TEST_F(RegistryTest, LinuxStoreTakesTwoWritersAtOnce) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the Linux store only";
  constexpr int kCount = 100;
  const std::string first_done = registry_.folder() + "/first.done";
  const std::string second_done = registry_.folder() + "/second.done";
  // The writers are separate processes, so the store has to keep their writes apart across
  // processes and not just between threads.
  ASSERT_TRUE(test_support::StartInBackground(
      "registry_writer", {registry_.key(), "first", std::to_string(kCount), first_done}));
  ASSERT_TRUE(test_support::StartInBackground(
      "registry_writer", {registry_.key(), "second", std::to_string(kCount), second_done}));
  // Both must report before anything is read, as a value still to be written would look like a
  // lost one.
  EXPECT_EQ(test_support::WaitForFile(first_done), "ok");
  EXPECT_EQ(test_support::WaitForFile(second_done), "ok");

  const RegistryKey key = Open("");
  for (int i = 0; i < kCount; ++i) {
    for (const std::string prefix : {"first", "second"}) {
      // Writer and number together make the name, as in first0 to first99, so a write lost to the
      // other process shows as a missing value or subkey.
      EXPECT_EQ(key.QueryDword(prefix + std::to_string(i)), static_cast<uint32_t>(i));
      EXPECT_TRUE(Open("\\" + prefix + std::to_string(i)).IsOpen());
    }
  }
}

}  // namespace
