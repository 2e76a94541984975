// Shell links written into real folders and read back the way the system reads them: the
// shell's link object on Windows, a desktop entry checked by desktop-file-validate on Linux.

#include "platform/shell_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/saved_shell_link.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using platform::ShellLink;
using platform::ShellLinkResult;
using platform::ShellLinkStep;
using test_support::IsWindows;
using test_support::JoinPath;

class ShellLinkTest : public testing::Test {
 protected:
  // Gives bare file names without the folder, so that a test can compare the whole content of the
  // folder with a short list.
  [[nodiscard]] std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder_.path()))
      names.push_back(item.path().filename().string());
    return names;
  }

  test_support::ScopedTempFolder folder_;
  const platform::ShellLinkWriter writer_;
};

TEST_F(ShellLinkTest, LinksReadBackWithTargetDescriptionAndIcon) {
  // Characters a desktop entry must quote or escape, all of them allowed in Windows names.
  const std::string awkward = JoinPath(folder_.path(), "run $HOME `x` 100%;&(1) it's.exe");
  // The target is written as a real file, so the awkward name has to be valid for the file system
  // as well as in the link.
  test_support::WriteWholeFile(awkward, "program");
  const std::string plain = JoinPath(folder_.path(), "plain.exe");
  test_support::WriteWholeFile(plain, "program");
  struct Case {
    std::string file_name, target, description, icon_source;
    int32_t icon_index;
    std::string entry_name;  // Linux: the Name key
  };
  // The first description begins with a space and holds a tab and a backslash, which a desktop
  // entry writes as \s, \t and \\; it compares equal only if they are escaped and restored. The
  // second case leaves description and icon empty, and they must read back empty rather than as
  // some default.
  const Case cases[] = {
      {"Awkward App.lnk", awkward, " Starts it\tnow\\here", plain, 3, "Awkward App"},
      {"plain.lnk", plain, "", "", 0, "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name);
    const std::string link_path = JoinPath(folder_.path(), c.file_name);
    const ShellLinkResult result =
        writer_.Create({link_path, c.target, c.description, c.icon_source, c.icon_index});
    ASSERT_TRUE(result.Succeeded()) << static_cast<int>(result.step) << " " << result.error_code;
    // The link is asked for under its .lnk path on both systems, although the file on Linux ends
    // in .desktop.
    const std::optional<test_support::SavedShellLink> saved =
        test_support::ReadSavedShellLink(link_path);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->target, c.target);
    EXPECT_EQ(saved->description, c.description);
    EXPECT_EQ(saved->icon_source, c.icon_source);
    // The Icon key of a desktop entry has no place for an index, so the 3 of the first case can be
    // checked on Windows only.
    if (IsWindows()) {
      EXPECT_EQ(saved->icon_index, c.icon_index);
    } else {
      EXPECT_EQ(saved->type, "Application");
      // The name comes from the link's file name and not from the target: "Awkward App.lnk" gives
      // "Awkward App".
      EXPECT_EQ(saved->name, c.entry_name);
      EXPECT_EQ(saved->validation_errors, "");
    }
  }
}

TEST_F(ShellLinkTest, AnExistingLinkIsReplacedWhole) {
  const std::string target = JoinPath(folder_.path(), "app.exe");
  test_support::WriteWholeFile(target, "program");
  const std::string link_path = JoinPath(folder_.path(), "App.lnk");
  // The first link has the longer description and an icon. If the second were written over it
  // without cutting the rest off, or merged with it, some of that would still be there.
  ASSERT_TRUE(writer_.Create({link_path, target, "the first, with a long description", target, 1})
                  .Succeeded());
  ASSERT_TRUE(writer_.Create({link_path, target, "second", "", 0}).Succeeded());
  const std::optional<test_support::SavedShellLink> saved =
      test_support::ReadSavedShellLink(link_path);
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->description, "second");
  // An empty icon source must clear the old icon, not mean "leave it as it is".
  EXPECT_EQ(saved->icon_source, "");
  // Nothing of the writing is left beside the link.
  const std::string link_file = IsWindows() ? "App.lnk" : "App.desktop";
  // Comparing the full list catches a temporary file under whatever name it was left.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"app.exe", link_file}));
}

TEST_F(ShellLinkTest, AFolderThatDoesNotExistFailsAtSaving) {
  const std::string link_path = JoinPath(JoinPath(folder_.path(), "missing"), "App.lnk");
  // The target does not exist either, yet the failure must be reported for the saving step. A
  // missing target is thus no obstacle in the steps before it.
  const ShellLinkResult result = writer_.Create({link_path, "app.exe", "", "", 0});
  EXPECT_EQ(result.step, ShellLinkStep::kSave);
  // ERROR_PATH_NOT_FOUND as an HRESULT; ENOENT.
  EXPECT_EQ(result.error_code, IsWindows() ? 0x80070003u : 2u);
  EXPECT_FALSE(test_support::ReadSavedShellLink(link_path).has_value());
  // The writer must not make the missing folder on its way to failing.
  EXPECT_EQ(platform::LookUpPath(JoinPath(folder_.path(), "missing")),
            platform::PathKind::kMissing);
}

TEST_F(ShellLinkTest, LinuxLinkFilesAreDesktopEntries) {
  if (IsWindows()) {
    // On Windows the link path is already the file's path and stays as given.
    EXPECT_EQ(platform::ShellLinkFilePath("C:\\Menu\\App.lnk"), "C:\\Menu\\App.lnk");
    return;
  }
  // A .lnk ending is replaced whatever its case, and backslashes become slashes. Any other ending
  // belongs to the name, so "App.exe" becomes "App.exe.desktop", while a path that already ends in
  // .desktop is left alone.
  const std::pair<std::string, std::string> cases[] = {
      {"/menu/App.lnk", "/menu/App.desktop"},     {"\\menu\\Sub\\App.LNK", "/menu/Sub/App.desktop"},
      {"/menu/App", "/menu/App.desktop"},         {"/menu/App.exe", "/menu/App.exe.desktop"},
      {"/menu/App.desktop", "/menu/App.desktop"},
  };
  for (const auto& [link, file] : cases)
    EXPECT_EQ(platform::ShellLinkFilePath(link), file) << link;
}

}  // namespace
