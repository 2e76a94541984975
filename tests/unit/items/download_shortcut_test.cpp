// Shortcut items creating real links: in the user's Start menu (a scratch folder on Linux, the
// Wine prefix's own on Windows), pointing into the client folder, replacing old links, and
// stopping at the first link that cannot be saved.

#include "items/download_shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "items/directory_tags.h"
#include "log/system_error_text.h"
#include "platform/file_system.h"
#include "platform/shell_link.h"
#include "support/saved_shell_link.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "unit/items/item_test_fixture.h"

namespace items {
namespace {

using items_test::Escaped;
using items_test::LogLines;
using test_support::IsWindows;
using test_support::JoinPath;

// ERROR_PATH_NOT_FOUND as the shell reports it; ENOENT.
uint32_t MissingFolderCode() {
  // The Windows value is an HRESULT: 0x8007 in the upper half marks a Win32 error, and the lower
  // half holds its code, 3.
  return IsWindows() ? 0x80070003u : 2u;
}

class DownloadShortcutTest : public items_test::ItemTest {
 protected:
  // On Linux the Start menu tag is pointed at a scratch folder through the environment. "Programs"
  // has to be made there by hand, because applying a shortcut does not create a missing folder. On
  // Windows nothing is redirected.
  DownloadShortcutTest() {
    if (!IsWindows()) {
      start_menu_override_ = std::make_unique<test_support::ScopedEnvironment>(
          "VELLORO_DIR_STARTMENU", start_menu_folder_.path());
      EXPECT_EQ(platform::MakeDirectory(start_menu_folder_.File("Programs")),
                platform::MakeDirectoryResult::kCreated);
    }
  }
  // Removes the links named by each applied section. The result is ignored because some were never
  // made, such as those after a failed one. ShellLinkFilePath() turns the link's path into that of
  // the file really saved.
  ~DownloadShortcutTest() override {
    for (const std::string& link : made_)
      (void)platform::RemoveFile(platform::ShellLinkFilePath(link));
  }

  // Reads the section and applies it; the links it names are removed after the test.
  bool Apply(const std::string& section_xml) {
    // Uses the same translator and folders as StartMenu(), so the paths a test expects and those
    // the items produce come from one source.
    DownloadShortcut shortcuts(system_info_, log_, [this](std::string_view tag) {
      return TranslateDirTag(tag, client_paths_);
    });
    EXPECT_TRUE(shortcuts.ReadNode(Root(section_xml), ""));
    // The paths are noted before anything is applied, so links made before a failure are still
    // removed.
    for (const ShortcutEntry& entry : shortcuts.Entries())
      made_.push_back(entry.link_path);
    mark_ = LogMark();
    return shortcuts.Apply("");
  }

  [[nodiscard]] std::string StartMenu() const {
    return TranslateDirTag("<StartMenu>", client_paths_);
  }

  // A link name no other run uses, since the Windows Start menu is shared by the tests.
  [[nodiscard]] std::string UniqueName(const std::string& stem) const {
    // Takes the last part of the scratch folder's path, after a separator of either kind. A folder
    // ending in "/abc" turns "Velloro App" into "Velloro App abc.lnk".
    const std::string folder = folder_.path();
    return stem + " " + folder.substr(folder.find_last_of("/\\") + 1) + ".lnk";
  }

  // Declared before the environment override, so it is destroyed after it: the variable is reset
  // while the folder still exists.
  test_support::ScopedTempFolder start_menu_folder_;
  // A pointer because the override exists on Linux only; on Windows it stays null.
  std::unique_ptr<test_support::ScopedEnvironment> start_menu_override_;
  // The program the links point at: this test program, in the client folder.
  const std::string program_ = IsWindows() ? "unit_items.exe" : "unit_items";
  std::vector<std::string> made_;
  size_t mark_ = 0;
};

// Two links with the same target, one with an icon source and one without, so that differences in
// the saved icon come from the source alone. The links are read back from disk, which checks what
// was saved and not just what was logged.
TEST_F(DownloadShortcutTest, StartMenuProgramsLinksToTheClientFolder) {
  const std::string with_icon = UniqueName("Velloro App");
  const std::string without_icon = UniqueName("Velloro Plain");
  ASSERT_TRUE(
      Apply("<Shortcut><Directory Name=\"&lt;StartMenu>\"><Directory Name=\"Programs\">"
            "<File Name=\"" +
            Escaped(with_icon) + "\" Target=\"&lt;ApplicationDir>" + program_ +
            "\" IconSource=\"&lt;ApplicationDir>" + program_ +
            "\" IconIndex=\"2\" Description=\"Starts the application\"/>"
            "<File Name=\"" +
            Escaped(without_icon) + "\" Target=\"&lt;ApplicationDir>" + program_ +
            "\" IconSource=\"\" IconIndex=\"5\"/>"
            "</Directory></Directory></Shortcut>"));
  const std::string programs = JoinPath(StartMenu(), "Programs");
  const std::string link_with_icon = JoinPath(programs, with_icon);
  const std::string link_without_icon = JoinPath(programs, without_icon);
  EXPECT_EQ(LogSince(mark_), LogLines({"Created shortcut:\t" + link_with_icon,
                                       "Created shortcut:\t" + link_without_icon}));
  const std::string target = client_paths_.client_folder + program_;

  const std::optional<test_support::SavedShellLink> saved =
      test_support::ReadSavedShellLink(link_with_icon);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->target, target);
  EXPECT_EQ(saved->description, "Starts the application");
  EXPECT_EQ(saved->icon_source, target);
  // The saved link gives back the index 2 on Windows only; on Linux it reads as 0.
  EXPECT_EQ(saved->icon_index, IsWindows() ? 2 : 0);
  EXPECT_EQ(saved->validation_errors, "");

  // Without an icon source the link keeps the target's icon, whatever the index says.
  const std::optional<test_support::SavedShellLink> plain =
      test_support::ReadSavedShellLink(link_without_icon);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->target, target);
  EXPECT_EQ(plain->icon_source, "");
  EXPECT_EQ(plain->icon_index, 0);
  EXPECT_EQ(plain->validation_errors, "");
}

TEST_F(DownloadShortcutTest, AnExistingLinkIsOverwritten) {
  const std::string folder = folder_.path();
  // Stops inside the Description attribute. Each call below adds its own text and closes the
  // elements, so the two sections differ in nothing but the description.
  const std::string section = "<Shortcut><Directory Name=\"" + Escaped(folder) +
                              "\"><File Name=\"App.lnk\" Target=\"&lt;ApplicationDir>" + program_ +
                              "\" Description=\"";
  ASSERT_TRUE(Apply(section + "old\"/></Directory></Shortcut>"));
  // The link from the first call is still there, because cleanup waits for the fixture's
  // destructor. Saving over it must succeed, and the file must then hold the new description.
  ASSERT_TRUE(Apply(section + "new\"/></Directory></Shortcut>"));
  const std::optional<test_support::SavedShellLink> saved =
      test_support::ReadSavedShellLink(JoinPath(folder, "App.lnk"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->description, "new");
}

// Three folders in a row: one where the link can be saved, one that does not exist, and one that
// exists but comes after the failure.
TEST_F(DownloadShortcutTest, TheFirstLinkThatCannotBeSavedStopsTheRest) {
  const std::string made = folder_.File("made");
  const std::string later = folder_.File("later");
  const std::string missing = folder_.File("missing");
  ASSERT_EQ(platform::MakeDirectory(made), platform::MakeDirectoryResult::kCreated);
  ASSERT_EQ(platform::MakeDirectory(later), platform::MakeDirectoryResult::kCreated);
  // Begins with the quote that closes the Name attribute, so it is put straight after an
  // unfinished name such as "first.lnk".
  const std::string target = "\" Target=\"&lt;ApplicationDir>" + program_ + "\"/>";
  EXPECT_FALSE(
      Apply("<Shortcut>"
            "<Directory Name=\"" +
            Escaped(made) + "\"><File Name=\"first.lnk" + target +
            "</Directory>"
            "<Directory Name=\"" +
            Escaped(missing) + "\"><File Name=\"lost.lnk" + target +
            "</Directory>"
            "<Directory Name=\"" +
            Escaped(later) + "\"><File Name=\"never.lnk" + target +
            "</Directory>"
            "</Shortcut>"));
  // The failed link leaves two lines, first the system's reason and then the shortcut's path.
  // Nothing follows them, so the third link was not even tried.
  EXPECT_EQ(LogSince(mark_),
            LogLines({"Created shortcut:\t" + JoinPath(made, "first.lnk"),
                      "Unable to save link:\t" + clientlog::SystemErrorText(MissingFolderCode()),
                      "Unable to create shortcut:\t" + JoinPath(missing, "lost.lnk")}));
  EXPECT_TRUE(test_support::ReadSavedShellLink(JoinPath(made, "first.lnk")).has_value());
  // The folder for this link was made above, so its absence can only come from the stop. The
  // missing folder, checked next, has not been created by the attempt.
  EXPECT_FALSE(test_support::ReadSavedShellLink(JoinPath(later, "never.lnk")).has_value());
  EXPECT_EQ(platform::LookUpPath(missing), platform::PathKind::kMissing);
}

TEST_F(DownloadShortcutTest, AFileDirectlyInTheSectionLandsAtTheRootOfTheCurrentDrive) {
  if (!IsWindows())
    GTEST_SKIP() << "on Linux the root is the machine's own \"/\", not a scratch drive";
  // The scratch folder is on the prefix's C: drive; the test's own folder would be Z:, the
  // host's root.
  const std::filesystem::path previous = std::filesystem::current_path();
  // The link's path will be "\" and its name, with no drive. Windows resolves that against the
  // current drive, so the current folder decides where the link lands.
  std::filesystem::current_path(folder_.path());
  const std::string name = UniqueName("Velloro Root");
  // The result is kept and checked only at the end. A failed assertion here would leave the test
  // before the link is removed and the current folder restored.
  const bool applied = Apply("<Shortcut><File Name=\"" + Escaped(name) +
                             "\" Target=\"&lt;ApplicationDir>" + program_ + "\"/></Shortcut>");
  // The first two characters are the drive, so with a scratch folder on C: this is "C:\" followed
  // by the name.
  const std::string on_drive = folder_.path().substr(0, 2) + "\\" + name;
  // Has to be read before the file is removed on the next line; the assertions below use this
  // copy.
  const std::optional<test_support::SavedShellLink> saved =
      test_support::ReadSavedShellLink(on_drive);
  (void)platform::RemoveFile(on_drive);
  made_.clear();  // "\\name" from the test's own folder would be the host's root
  // Restored before the assertions, since the current folder belongs to the whole process and
  // later tests would inherit it.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(applied);
  // The log shows the path as the item holds it, without the drive that Windows supplied.
  EXPECT_EQ(LogSince(mark_), LogLines({"Created shortcut:\t\\" + name}));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->target, client_paths_.client_folder + program_);
}

}  // namespace
}  // namespace items
