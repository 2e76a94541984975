// The item set read from whole documents: section order, the OS filter, the reading order of
// containers and items, phases, and the key paths and links of the other sections.

#include "items/download_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "items/directory_tags.h"
#include "items/install_lock.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "support/saved_shell_link.h"
#include "support/scoped_registry.h"
#include "unit/items/item_test_fixture.h"

namespace items {
namespace {

using items_test::Escaped;
using items_test::LogLines;

// Answers each tag with an empty string, which the reading code takes as a failed translation, so
// the section order test can make its file list fail whatever the client's own folders are.
std::string NoTranslation(std::string_view) {
  return std::string();
}

class DownloadItemsTest : public items_test::ItemTest {
 protected:
  // Copies the commands in the order of Entries(), so that one comparison of vectors checks both
  // which items were kept and how they were ordered.
  std::vector<std::string> ExecCommands(const DownloadItems& items) {
    std::vector<std::string> commands;
    for (const ExecEntry& entry : items.Executions().Entries())
      commands.push_back(entry.command);
    return commands;
  }
};

// Covers the two ways a section can hold nothing: it is absent from the document, or present as an
// empty element. Both must end in the same empty lists. The item set is built anew for each
// document, so nothing can carry over from the first to the second.
TEST_F(DownloadItemsTest, DocumentWithoutSectionsOrItemsGivesEmptyLists) {
  for (const char* xml : {"<Velloro><UpdateVersion>2.0</UpdateVersion></Velloro>",
                          "<Velloro><FileList/><Execute/><ServiceManager/><Registry/>"
                          "<Shortcut/></Velloro>"}) {
    SCOPED_TRACE(xml);
    DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
    items.ReadAll(Document(xml));
    EXPECT_EQ(items.FileCount(), 0u);
    EXPECT_EQ(items.TotalBytes(), 0u);
    EXPECT_TRUE(items.Executions().Entries().empty());
    EXPECT_TRUE(items.Services().Entries().empty());
    EXPECT_TRUE(items.RegistryItems().Entries().empty());
    EXPECT_TRUE(items.Shortcuts().Entries().empty());
  }
}

// Each section leaves a trace that can be checked. The file list logs its failed tag, the two
// RunAt elements with an empty Name log a missing phase, and the registry and shortcut sections
// each add one entry. The log positions then give the order of the first three; for the last two
// the test shows only that they were still read.
TEST_F(DownloadItemsTest, SectionsAreReadInOrderAndAFailedOneDoesNotStopTheRest) {
  DownloadItems items(system_info_, log_, file_managers_, NoTranslation, clock_,
                      platform::OpenLocalServiceManager);
  // Taken after the item set is built and before ReadAll(), so the text searched below comes from
  // the reading alone.
  const size_t mark = LogMark();
  // Written in reverse order; the file list fails on its tag.
  items.ReadAll(Document(
      "<Velloro>"
      "<Shortcut><File Name=\"link\" Target=\"t\"/></Shortcut>"
      "<Registry><Key Name=\"HKEY_CURRENT_USER\"><Value Name=\"v\" Action=\"Create\"/></Key>"
      "</Registry>"
      "<ServiceManager><RunAt Name=\"\"/></ServiceManager>"
      "<Execute><RunAt Name=\"\"/></Execute>"
      "<FileList><File Name=\"early\" Size=\"1\"/>"
      "<Directory Name=\"&lt;Nowhere>\"/></FileList>"
      "</Velloro>"));
  // "early" is written before the Directory and has a valid size, yet it is not counted: the list
  // ends at the failed Directory before its own files are reached.
  EXPECT_EQ(items.FileCount(), 0u);  // the Directory comes first and fails
  EXPECT_EQ(items.RegistryItems().Entries().size(), 1u);
  EXPECT_EQ(items.Shortcuts().Entries().size(), 1u);
  const std::string logged = LogSince(mark);
  const size_t tag = logged.find("Directory tag translation failed:\t<Nowhere>");
  const size_t execute = logged.find("Phase not found for an execution item. Item ignored.");
  const size_t service = logged.find("Phase not found for a service execution item. Item ignored.");
  // These must stop the test. npos is the largest size_t, so with a missing service line the
  // comparison of execute with service would pass although nothing had been logged.
  ASSERT_NE(tag, std::string::npos);
  ASSERT_NE(execute, std::string::npos);
  ASSERT_NE(service, std::string::npos);
  EXPECT_LT(tag, execute);
  EXPECT_LT(execute, service);
}

// Checks the reading rule at two levels: inside the section, where "outside" is written first but
// comes last, and inside the first RunAt, where the nested container stands between two items.
TEST_F(DownloadItemsTest, ContainersAreReadBeforeTheItemsBesideThem) {
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(
      Document("<Velloro><Execute>"
               "<Execute Name=\"outside\" WaitForProcess=\"True\"/>"
               "<RunAt Name=\"OnWelcomeScreen\">"
               "  <Execute Name=\"w1\"/>"
               "  <RunAt Name=\"OnUpdateProcessComplete\"><Execute Name=\"nested\"/></RunAt>"
               "  <Execute Name=\"w2\"/>"
               "</RunAt>"
               "<RunAt><Execute Name=\"no phase\"/></RunAt>"
               "<RunAt Name=\"OnWelcomeScreen\"><Execute Name=\"w3\"/></RunAt>"
               "</Execute></Velloro>"));
  // The first RunAt gives its nested container's item and then w1 and w2 in written order. The
  // RunAt without a Name adds nothing, so "no phase" is missing. The next RunAt adds w3 even
  // though its phase was used before, and the section's own item closes the list.
  EXPECT_EQ(ExecCommands(items), (std::vector<std::string>{"nested", "w1", "w2", "w3", "outside"}));
  const std::vector<ExecEntry>& entries = items.Executions().Entries();
  // An item takes the phase of the innermost RunAt around it; the outer OnWelcomeScreen is not
  // added to it. An item outside every RunAt is kept with an empty phase.
  EXPECT_EQ(entries[0].phase, "OnUpdateProcessComplete");
  EXPECT_EQ(entries[1].phase, "OnWelcomeScreen");
  EXPECT_EQ(entries[4].phase, "");
  // Index 4 is "outside", which carries WaitForProcess="True". Index 1 is w1, which has no such
  // attribute and so does not wait.
  EXPECT_TRUE(entries[4].wait);
  EXPECT_FALSE(entries[1].wait);
}

TEST_F(DownloadItemsTest, PhasesMatchExactly) {
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(Document(
      "<Velloro>"
      "<Execute><Execute Name=\"outside\"/><RunAt Name=\"OnWelcomeScreen\">"
      "<Execute Name=\"run\"/></RunAt></Execute>"
      "<ServiceManager><Execute Name=\"lost\" Action=\"stop\"/>"
      "<RunAt Name=\"OnUpdateFilesReadyScreen\"><Execute Name=\"Spooler\" Action=\"Stop\"/>"
      "</RunAt></ServiceManager>"
      "</Velloro>"));
  // The item outside the RunAt is kept too, which makes two entries. It is written first but read
  // last, so Spooler is at index 0.
  ASSERT_EQ(items.Services().Entries().size(), 2u);
  const ServiceEntry& service = items.Services().Entries()[0];
  EXPECT_EQ(service.service_name, "Spooler");
  EXPECT_EQ(service.action, "Stop");
  EXPECT_EQ(service.phase, "OnUpdateFilesReadyScreen");

  EXPECT_EQ(items.Executions().EntriesOfPhase("OnWelcomeScreen").size(), 1u);
  EXPECT_TRUE(items.Executions().EntriesOfPhase("onwelcomescreen").empty());
  // An empty phase name selects nothing, although "outside" is stored with exactly that phase.
  // Entries without a phase therefore cannot be reached by asking for the empty one, and the same
  // holds for the service "lost" below.
  EXPECT_TRUE(items.Executions().EntriesOfPhase("").empty());  // not even "outside"
  EXPECT_EQ(items.Services().EntriesOfPhase("OnUpdateFilesReadyScreen").size(), 1u);
  EXPECT_TRUE(items.Services().EntriesOfPhase("ONUPDATEFILESREADYSCREEN").empty());
  EXPECT_TRUE(items.Services().EntriesOfPhase("").empty());
  // With the case changed, the name matches no entry, and RunPhase() reports that with a value
  // other than zero.
  EXPECT_NE(items.RunPhase("onwelcomescreen"), 0);
}

// One row of the OS filter table: the system the fake query reports, the attribute text put on the
// items, and whether they should be kept.
struct OsCase {
  const char* name;
  platform::OsVersion system;
  std::string os;  // OS attribute; empty: none
  bool read;
};

// The attribute is read as a number made of bits. XP is accepted by 16 and also by 24, which is 16
// + 8. Leading digits are enough, so "16 only" counts as 16, while "XP" has none and is refused
// just as "0" is. An item without the attribute is read, as the Windows 7 rows show: 24 is refused
// there, but no attribute is accepted.
TEST_F(DownloadItemsTest, OsFilterOnItemsAndContainers) {
  const std::vector<OsCase> cases = {
      {"24 on 2000", items_test::kWindows2000, "24", true},
      {"24 on XP", items_test::kWindowsXp, "24", true},
      {"24 on Vista", items_test::kWindowsVista, "24", false},
      {"0 on XP", items_test::kWindowsXp, "0", false},
      {"word on XP", items_test::kWindowsXp, "XP", false},
      {"leading digits on XP", items_test::kWindowsXp, "16 only", true},
      {"24 on Windows 7", items_test::kWindows7, "24", false},
      {"none on Windows 7", items_test::kWindows7, "", true},
      {"24 on Linux", items_test::kLinux, "24", true},
      {"128 on Linux", items_test::kLinux, "128", false},
  };
  for (const OsCase& test : cases) {
    SCOPED_TRACE(test.name);
    platform::SystemFactQueries queries;
    // The query captures the row by reference. That holds because the SystemInfo using it is local
    // to the same pass of the loop and ends before the row does.
    queries.os_version = [&] { return test.system; };
    platform::SystemInfo system(queries);
    // An empty os writes no attribute at all, so that row tests an item without a filter and not
    // one with OS="".
    const std::string os = test.os.empty() ? "" : " OS=\"" + Escaped(test.os) + "\"";
    DownloadItems items(system, log_, file_managers_, client_paths_, clock_);
    const size_t mark = LogMark();
    // The same attribute goes on a Directory, a File, a RunAt and a Key. The items inside the
    // containers carry none, so when they are missing it is because their container was skipped as
    // a whole.
    items.ReadAll(
        Document("<Velloro>"
                 "<FileList><Directory Name=\"d\"" +
                 os +
                 "><File Name=\"in\" Size=\"1\"/></Directory>"
                 "<File Name=\"f\" Size=\"1\"" +
                 os +
                 "/></FileList>"
                 "<Execute><RunAt Name=\"OnWelcomeScreen\"" +
                 os +
                 "><Execute Name=\"in\"/></RunAt>"
                 "</Execute>"
                 "<Registry><Key Name=\"HKEY_USERS\"" +
                 os +
                 "><Value Name=\"in\"/></Key></Registry>"
                 "</Velloro>"));
    const size_t expected = test.read ? 1 : 0;
    // Two files are at stake, "in" through its directory and "f" directly, so the count is 2 * 1
    // or 2 * 0. The other two sections hold one item each.
    EXPECT_EQ(items.FileCount(), 2 * expected);
    EXPECT_EQ(items.Executions().Entries().size(), expected);
    EXPECT_EQ(items.RegistryItems().Entries().size(), expected);
    const std::string skipped = LogLines({"Item skipped. Not targeted for this OS:\td"});
    // Compares two truth values: the line for directory "d" must be there when the row is refused
    // and must be absent when it is read.
    EXPECT_EQ(LogSince(mark).find(skipped) != std::string::npos, !test.read);
  }
}

// Nested Key names are joined with a backslash, and a single Name may also hold a whole path.
// Entries follow the reading order of containers before values, so "loose", written first, is
// expected last, and Vendor's value comes before "top".
TEST_F(DownloadItemsTest, RegistryKeyPaths) {
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(
      Document("<Velloro><Registry>"
               "<Value Name=\"loose\" Action=\"Delete\"/>"
               "<Key Name=\"HKEY_LOCAL_MACHINE\"><Key Name=\"Software\"><Key Name=\"Vendor\">"
               "  <Value Name=\"(Default)\" Action=\"Add REG_SZ=Hello\"/>"
               "</Key></Key><Value Name=\"top\" Action=\"Create\"/></Key>"
               "<Key Name=\"HKEY_CURRENT_USER\\Software\\Whole\"><Value Name=\"n\" "
               "Action=\"Add REG_DWORD=15\"/></Key>"
               "<Key Name=\"  \\\\HKEY_USERS\"><Value Name=\"u\"/></Key>"
               "<Key><Value Name=\"hidden\"/></Key>"
               "</Registry></Velloro>"));
  struct Expected {
    std::string key_path, action, value_name;
  };
  // Six values are written but five are expected: "hidden" is dropped because its Key has no Name.
  // The spaces and the two backslashes before HKEY_USERS are stripped from the path. A value
  // without an Action is kept with an empty one, and a value outside any Key has an empty path.
  const std::vector<Expected> expected = {
      {"HKEY_LOCAL_MACHINE\\Software\\Vendor", "Add REG_SZ=Hello", "(Default)"},
      {"HKEY_LOCAL_MACHINE", "Create", "top"},
      {"HKEY_CURRENT_USER\\Software\\Whole", "Add REG_DWORD=15", "n"},
      {"HKEY_USERS", "", "u"},
      {"", "Delete", "loose"},
  };
  const std::vector<RegistryEntry>& entries = items.RegistryItems().Entries();
  // The loop below indexes entries by the length of expected, so a different count has to end the
  // test here.
  ASSERT_EQ(entries.size(), expected.size());
  for (size_t at = 0; at < expected.size(); ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(entries[at].key_path, expected[at].key_path);
    EXPECT_EQ(entries[at].action, expected[at].action);
    EXPECT_EQ(entries[at].value_name, expected[at].value_name);
  }
}

TEST_F(DownloadItemsTest, ShortcutLinksTargetsAndIcons) {
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(Document(
      "<Velloro><Shortcut>"
      "<File Name=\"root.lnk\" Target=\"notepad.exe\" IconSource=\"\" IconIndex=\"3\"/>"
      "<Directory Name=\"&lt;ApplicationDir>\"><Directory Name=\"Programs\">"
      "  <File Name=\"App.lnk\" Target=\"&lt;ApplicationDir>app.exe\" "
      "IconSource=\"&lt;ApplicationDir>app.ico\" IconIndex=\"2\" Description=\"Start it\"/>"
      "</Directory></Directory>"
      "</Shortcut></Velloro>"));
  const std::vector<ShortcutEntry>& links = items.Shortcuts().Entries();
  ASSERT_EQ(links.size(), 2u);
  const std::string client = client_paths_.client_folder;
  // App.lnk is written second but read first, because it is inside a Directory. Its path joins the
  // translated tag, the nested folder and the name; normalizing the expected text gives it the
  // separators of the platform.
  EXPECT_EQ(links[0].link_path, platform::NormalizePath(client + "Programs/App.lnk"));
  // The tag is replaced in place, with no separator added: "<ApplicationDir>app.exe" becomes the
  // client folder's text followed directly by "app.exe".
  EXPECT_EQ(links[0].target, client + "app.exe");
  EXPECT_EQ(links[0].icon_source, client + "app.ico");
  EXPECT_EQ(links[0].icon_index, 2);
  EXPECT_EQ(links[0].description, "Start it");
  // A File directly in the section has no folder, so its path is the name behind a single leading
  // separator.
  EXPECT_EQ(links[1].link_path, platform::NormalizePath("\\root.lnk"));
  EXPECT_EQ(links[1].target, "notepad.exe");
  EXPECT_EQ(links[1].icon_source, "");
  // The index is stored as written even though the icon source is empty. Reading does not judge
  // the pair; that is left to the saving of the link.
  EXPECT_EQ(links[1].icon_index, 3);
}

TEST_F(DownloadItemsTest, DownloadFolderReachesTheFileList) {
  test_support::ScopedTempFolder downloads;
  // The stored file is found by its numbered name and not by the item's Name "x". Its three bytes
  // match Size="3".
  test_support::WriteWholeFile(downloads.File("UpdateFile1"), "abc");
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.SetDownloadFolder(downloads.path());
  items.ReadAll(Document("<Velloro><FileList><File Name=\"x\" Size=\"3\"/></FileList></Velloro>"));
  ASSERT_EQ(items.FileCount(), 1u);
  EXPECT_TRUE(items.Files()[0].already_downloaded);
  // A file that is already downloaded adds nothing to the total, so the 3 bytes of the only item
  // leave it at 0.
  EXPECT_EQ(items.TotalBytes(), 0u);
}

// Install over real folders and the redirected registry: a file list of one file (Size="1"
// and never downloaded, so that it cannot be installed) or of none, one link and one value.
class InstallTest : public items_test::ItemTest {
 protected:
  // What an installation left behind. The link and the value are read back from the disk and the
  // registry, so each test can compare the returned result with the real effects.
  struct Outcome {
    bool result;
    bool link_made;
    bool value_written;
    std::string log;
  };

  // Builds the document, installs it and collects the outcome. Each flag can make one step fail:
  // files_install = false lists a file that has no download, and link_folder_exists = false leaves
  // out the folder the link has to be saved in. A test that needs another clock or lock folder
  // must set the member before calling this.
  Outcome Install(bool files_install, bool link_folder_exists) {
    const std::string links = folder_.File("links");
    if (link_folder_exists) {
      EXPECT_EQ(platform::MakeDirectory(links), platform::MakeDirectoryResult::kCreated);
    }
    const std::string file_list =
        files_install ? "<FileList/>"
                      : "<FileList><Directory Name=\"" + Escaped(folder_.File("app")) +
                            "\"><File Name=\"missing.dll\" Size=\"1\"/></Directory></FileList>";
    DownloadItems items(system_info_, log_, file_managers_, client_paths_, *clock_in_use_);
    // A folder of the test's own: tests running at once must not wait for each other.
    items.SetInstallLock(lock_folder_, kLockWaitMs);
    // The helper puts nothing into this folder, so missing.dll has no downloaded copy to be moved
    // into place.
    items.SetDownloadFolder(folder_.File("VelloroFiles"));
    items.ReadAll(Document("<Velloro>" + file_list + "<Shortcut><Directory Name=\"" +
                           Escaped(links) +
                           "\"><File Name=\"App.lnk\" Target=\"&lt;ApplicationDir>app\"/>"
                           "</Directory></Shortcut>"
                           "<Registry><Key Name=\"HKEY_CURRENT_USER\\" +
                           Escaped(registry_.key()) +
                           "\"><Value Name=\"Installed\" Action=\"Add REG_DWORD=1\"/></Key>"
                           "</Registry></Velloro>"));
    // Reading has already logged by now, so the mark keeps the outcome's log to the lines of
    // Install().
    const size_t mark = LogMark();
    Outcome outcome;
    outcome.result = items.Install();
    outcome.log = LogSince(mark);
    outcome.link_made =
        test_support::ReadSavedShellLink(test_support::JoinPath(links, "App.lnk")).has_value();
    // When the installation never made the key, the query gives no value, and that counts as "not
    // written" like a missing value in an existing key.
    outcome.value_written = platform::RegistryKey::Open(platform::Hive::kCurrentUser,
                                                        registry_.key(), platform::kKeyRead)
                                .QueryDword("Installed")
                                .has_value();
    return outcome;
  }

  // Holds the application folder's lock as another client's installation would.
  platform::FileLock HoldLock() {
    // Starts as a failure, so the expectation below holds only if TryLock() itself reports the
    // lock as taken.
    platform::FileLock::Outcome outcome = platform::FileLock::Outcome::kFailed;
    uint32_t error = 0;
    // The path comes from the same function and folder as the installation's own lock, which is
    // what makes the two collide.
    platform::FileLock lock =
        platform::FileLock::TryLock(InstallLockPath(lock_folder_), outcome, error);
    EXPECT_EQ(outcome, platform::FileLock::Outcome::kLocked);
    // The lock passes to the caller, who keeps it in a variable for as long as the folder should
    // count as taken.
    return lock;
  }

  static constexpr uint32_t kLockWaitMs = 3 * kInstallLockPollMs;
  test_support::ScopedRegistry registry_;
  std::string lock_folder_ = folder_.path();
  const support::Clock* clock_in_use_ = &clock_;
};

TEST_F(InstallTest, AnotherInstallationInTheFolderIsWaitedForBeforeAnythingChanges) {
  platform::FileLock held = HoldLock();
  // The other installation ends while this one waits: its second wait releases the lock.
  test_support::FakeClock clock;
  clock.on_sleep = [&held](size_t waits) {
    if (waits == 2)
      held.Release();
  };
  clock_in_use_ = &clock;
  const Outcome outcome = Install(true, true);
  EXPECT_TRUE(outcome.result);
  EXPECT_TRUE(outcome.link_made);
  EXPECT_EQ(clock.Sleeps().size(), 2u);
  const size_t waiting =
      outcome.log.find("\tAnother installation is running in the application folder; waiting:\t" +
                       lock_folder_ + "\r\n");
  const size_t ended = outcome.log.find("\tThe other installation has ended\r\n");
  const size_t files = outcome.log.find("Moving files to directories");
  const size_t success = outcome.log.find("\r\nUpdate was successful!\r\n");
  ASSERT_NE(success, std::string::npos) << outcome.log;
  EXPECT_LT(waiting, ended);
  EXPECT_LT(ended, files);
}

TEST_F(InstallTest, AnInstallationThatDoesNotEndInTimeStopsThisOneUnchanged) {
  const platform::FileLock held = HoldLock();
  const Outcome outcome = Install(true, true);
  EXPECT_FALSE(outcome.result);
  EXPECT_FALSE(outcome.link_made);
  EXPECT_FALSE(outcome.value_written);
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{500, 500, 500}));
  EXPECT_NE(outcome.log.find(
                "\tThe other installation did not end in time; this update is not installed\r\n"),
            std::string::npos)
      << outcome.log;
  EXPECT_EQ(outcome.log.find("Moving files to directories"), std::string::npos);
  EXPECT_EQ(outcome.log.find("Update was successful!"), std::string::npos);
}

TEST_F(InstallTest, AFolderWhereNoLockFileCanBeMadeStopsTheInstallation) {
  // The folder is never created, so the lock file has no place to be. This is a different failure
  // from a lock held by someone else: it has its own message, and the log names the lock file's
  // path.
  lock_folder_ = folder_.File("missing");
  const Outcome outcome = Install(true, true);
  EXPECT_FALSE(outcome.result);
  EXPECT_FALSE(outcome.link_made);
  EXPECT_NE(outcome.log.find("\tUnable to lock the application folder for the installation:\t"),
            std::string::npos)
      << outcome.log;
  EXPECT_NE(outcome.log.find("\tLock file:\t" + InstallLockPath(lock_folder_) + "\r\n"),
            std::string::npos);
}

TEST_F(InstallTest, EverythingInstalledEndsWithTheRegistryAndSuccess) {
  const Outcome outcome = Install(true, true);
  EXPECT_TRUE(outcome.result);
  EXPECT_TRUE(outcome.link_made);
  EXPECT_TRUE(outcome.value_written);
  const size_t files = outcome.log.find("Moving files to directories");
  const size_t link = outcome.log.find("Created shortcut");
  const size_t value = outcome.log.find("Updated registry");
  const size_t success = outcome.log.find("\r\nUpdate was successful!\r\n");
  ASSERT_NE(success, std::string::npos) << outcome.log;
  // Files, shortcut, registry and then the success line, each compared with the next. Since
  // success is known to be present, a missing earlier line would show up as npos and break the
  // chain.
  EXPECT_LT(files, link);
  EXPECT_LT(link, value);
  EXPECT_LT(value, success);
}

TEST_F(InstallTest, AFailedShortcutSkipsTheRegistryButNotTheResult) {
  const Outcome outcome = Install(true, false);
  // The result speaks for the files alone, which were installed here. The failed link shows only
  // in the log, in the skipped registry and in the absent success line.
  EXPECT_TRUE(outcome.result);
  EXPECT_FALSE(outcome.link_made);
  EXPECT_FALSE(outcome.value_written);
  EXPECT_NE(outcome.log.find("Unable to create shortcut"), std::string::npos);
  EXPECT_EQ(outcome.log.find("Update was successful!"), std::string::npos);
}

// The reverse of the failed shortcut: the link is still made after the files have failed, but the
// registry is left alone and the result is false.
TEST_F(InstallTest, FailedFilesStillGetTheirShortcutsButNoRegistry) {
  const Outcome outcome = Install(false, true);
  EXPECT_FALSE(outcome.result);
  EXPECT_TRUE(outcome.link_made);
  EXPECT_FALSE(outcome.value_written);
  EXPECT_EQ(outcome.log.find("Update was successful!"), std::string::npos);
}

}  // namespace
}  // namespace items
