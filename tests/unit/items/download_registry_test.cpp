// Registry items applied to the redirected real store (Linux) or the Wine registry below a key
// of the test's own: the actions, the log, and which manager writes which key.

#include "items/download_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/registry.h"
#include "support/scoped_registry.h"
#include "support/test_files.h"
#include "unit/items/item_test_fixture.h"

namespace items {
namespace {

using items_test::Escaped;
using items_test::LogLines;
using platform::Hive;
using platform::RegistryKey;

class DownloadRegistryTest : public items_test::ItemTest {
 protected:
  // Clears the test's key in HKEY_CURRENT_CONFIG, which the ordered test writes to. A destructor's
  // body runs before the members are destroyed, so registry_ can still give the key name.
  ~DownloadRegistryTest() override {
    platform::DeleteKeyTree(Hive::kCurrentConfig, registry_.key());
  }

  // Reads the section and applies it; what it logged is LogSince(mark_).
  bool Apply(const std::string& section_xml) {
    // A new section object for each call, so entries do not add up when a test applies more than
    // one section.
    DownloadRegistry registry(system_info_, log_, file_managers_);
    EXPECT_TRUE(registry.ReadNode(Root(section_xml), ""));
    // Set between reading and applying, so that lines logged while reading stay out of the
    // comparisons with LogSince(mark_).
    mark_ = LogMark();
    return registry.Apply("");
  }

  // Reads a text value below the test's key. An empty name asks for the key's default value, and a
  // missing value gives nullopt.
  [[nodiscard]] std::optional<std::string> String(Hive hive, const std::string& below,
                                                  const std::string& name) const {
    return RegistryKey::Open(hive, registry_.key() + below, platform::kKeyRead)
        .QueryString(name, 512);
  }
  [[nodiscard]] bool KeyExists(Hive hive, const std::string& below) const {
    return RegistryKey::Open(hive, registry_.key() + below, platform::kKeyRead).IsOpen();
  }

  test_support::ScopedRegistry registry_;
  size_t mark_ = 0;
};

// Eight entries cover the actions and the kinds of path. Vendor's key is built from nested Key
// elements and gets a text and a number. Create without a Name makes the key itself. "Gone" is
// added and then deleted, so it is absent at the end only if the order was kept. The last entry
// removes \Old, a key that was never made.
TEST_F(DownloadRegistryTest, EntriesAreAppliedInOrderAndLogged) {
  const std::string key = Escaped(registry_.key());
  const std::string machine = "HKEY_LOCAL_MACHINE\\" + registry_.key();
  const std::string user = "HKEY_CURRENT_USER\\" + registry_.key();
  const std::string config = "HKEY_CURRENT_CONFIG\\" + registry_.key();
  ASSERT_TRUE(Apply(
      "<Registry>"
      "<Key Name=\"HKEY_LOCAL_MACHINE\"><Key Name=\"" +
      key +
      "\"><Key Name=\"Vendor\">"
      "  <Value Name=\"(Default)\" Action=\"Add REG_SZ=Hello\"/>"
      "  <Value Name=\"Count\" Action=\"Add REG_DWORD=15\"/>"
      "</Key></Key></Key>"
      "<Key Name=\"HKEY_CURRENT_USER\\" +
      key +
      "\">"
      "  <Value Action=\"Create\"/>"
      "  <Value Name=\"Gone\" Action=\"Add REG_SZ=x\"/><Value Name=\"Gone\" Action=\"Delete\"/>"
      "</Key>"
      "<Key Name=\"HKEY_CURRENT_CONFIG\\" +
      key + "\"><Value Name=\"c\" Action=\"Add REG_SZ=config\"/></Key>" + "<Key Name=\"" + key +
      "\\NoHive\"><Value Name=\"n\" Action=\"Add REG_SZ=below the user\"/></Key>"
      "<Key Name=\"HKEY_CURRENT_USER\\" +
      key + "\\Old\"><Value Action=\"Remove\"/></Key>" + "</Registry>"));
  // The whole text is compared, so there must be one line for each of the eight entries and
  // nothing else. Deleting and removing are logged as updates too, even for the key that did not
  // exist.
  EXPECT_EQ(LogSince(mark_), LogLines({
                                 "Updated registry:\t" + machine + "\\Vendor",
                                 "Updated registry:\t" + machine + "\\Vendor",
                                 "Updated registry:\t" + user,
                                 "Updated registry:\t" + user,
                                 "Updated registry:\t" + user,
                                 "Updated registry:\t" + config,
                                 "Updated registry:\t" + registry_.key() + "\\NoHive",
                                 "Updated registry:\t" + user + "\\Old",
                             }));
  // The name "(Default)" in the document is written as the key's unnamed value, which is why it is
  // read back with an empty name.
  EXPECT_EQ(String(Hive::kLocalMachine, "\\Vendor", ""), "Hello");
  EXPECT_EQ(RegistryKey::Open(Hive::kLocalMachine, registry_.key() + "\\Vendor", platform::kKeyRead)
                .QueryDword("Count"),
            15u);
  EXPECT_TRUE(KeyExists(Hive::kCurrentUser, ""));
  EXPECT_EQ(String(Hive::kCurrentUser, "", "Gone"), std::nullopt);
  EXPECT_EQ(String(Hive::kCurrentConfig, "", "c"), "config");
  // A path that names no hive is written below HKEY_CURRENT_USER, with its first part taken as an
  // ordinary key.
  EXPECT_EQ(String(Hive::kCurrentUser, "\\NoHive", "n"), "below the user");
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, "\\Old"));
}

// Action names are matched with their case. "create" is no known action, so no key is made, but
// the entry does not count as a failure either and is logged like one that was carried out.
TEST_F(DownloadRegistryTest, LowerCaseCreateDoesNothing) {
  ASSERT_TRUE(Apply("<Registry><Key Name=\"HKEY_CURRENT_USER\\" + Escaped(registry_.key()) +
                    "\"><Value Action=\"create\"/></Key></Registry>"));
  EXPECT_EQ(LogSince(mark_),
            LogLines({"Updated registry:\tHKEY_CURRENT_USER\\" + registry_.key()}));
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, ""));
}

TEST_F(DownloadRegistryTest, FailuresNameTheManagerAndTheNextEntryStillRuns) {
  // A key name after the hive that begins with a separator is refused by the registry.
  const std::string key = Escaped(registry_.key());
  // The paths hold two backslashes after the hive. The first separates the hive from the key, so
  // the key name that remains is "\bad". Apply() returns true although three of the four entries
  // fail.
  ASSERT_TRUE(
      Apply("<Registry>"
            "<Key Name=\"HKEY_CURRENT_USER\\\\bad\"><Value Name=\"u\" "
            "Action=\"Add REG_SZ=x\"/></Key>"
            "<Key Name=\"HKEY_CURRENT_CONFIG\\\\bad\"><Value Name=\"c\" "
            "Action=\"Create\"/></Key>"
            "<Key Name=\"HKEY_LOCAL_MACHINE\\\\bad\"><Value Name=\"m\" "
            "Action=\"Add REG_DWORD=1\"/></Key>"
            "<Key Name=\"HKEY_LOCAL_MACHINE\\" +
            key + "\"><Value Name=\"after\" Action=\"Add REG_SZ=still\"/></Key>" + "</Registry>"));
  // The failures in HKEY_CURRENT_USER and HKEY_CURRENT_CONFIG are reported for the user registry,
  // the one in HKEY_LOCAL_MACHINE for the system registry. Each line gives the action, the value
  // name and the path as read, and the last line shows that the fourth entry still ran.
  EXPECT_EQ(LogSince(mark_),
            LogLines({
                "Unable to update user registry:\tAdd REG_SZ=x; u, HKEY_CURRENT_USER\\\\bad",
                "Unable to update user registry:\tCreate; c, HKEY_CURRENT_CONFIG\\\\bad",
                "Unable to update system registry:\tAdd REG_DWORD=1; m, HKEY_LOCAL_MACHINE\\\\bad",
                "Updated registry:\tHKEY_LOCAL_MACHINE\\" + registry_.key(),
            }));
  EXPECT_EQ(String(Hive::kLocalMachine, "", "after"), "still");
}

TEST_F(DownloadRegistryTest, APathWithoutHiveIsTheMachineManagersWork) {
  // A key that cannot be written below HKEY_CURRENT_USER: on Windows a name longer than the
  // registry allows, on Linux a user store that is no database.
  std::string key = registry_.key();
  // Windows allows 255 characters in one key name, so 300 are refused. On Linux the store's file
  // is filled with 4096 bytes of "x" before anything is applied, so it cannot be opened as a
  // database.
  if (test_support::IsWindows()) {
    key += "\\" + std::string(300, 'k');
  } else {
    test_support::WriteWholeFile(test_support::JoinPath(registry_.folder(), "user.sqlite"),
                                 std::string(4096, 'x'));
  }
  ASSERT_TRUE(Apply("<Registry><Key Name=\"" + Escaped(key) +
                    "\"><Value Name=\"v\" Action=\"Add REG_SZ=x\"/></Key></Registry>"));
  // The write goes to the user's hive, yet the message names the system registry: with no hive in
  // the path, the machine's manager does the work and reports the failure.
  EXPECT_EQ(LogSince(mark_),
            LogLines({"Unable to update system registry:\tAdd REG_SZ=x; v, " + key}));
}

}  // namespace
}  // namespace items
