#include "items/directory_tags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/client_paths.h"
#include "platform/environment.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/text.h"

namespace items {
namespace {

using test_support::IsWindows;
using test_support::ScopedEnvironment;

std::string Env(const std::string& name) {
  return platform::EnvironmentValue(name).value_or("");
}

platform::ClientPaths ClientAt() {
  return platform::ClientPaths::Of(
      IsWindows() ? "D:\\Apps\\Ledger\\update.exe" : "/opt/ledger/update", "");
}

// Sets each Linux folder variable to a scratch folder of its own, so the tags resolve to known
// places; on Windows nothing changes and the real shell answers.
class DirectoryTagsTest : public ::testing::Test {
 protected:
  std::string LinuxFolder(const std::string& name) { return folder_.File(name); }

  void SetUp() override {
    if (IsWindows())
      return;
    for (const char* name :
         {"VELLORO_DIR_DESKTOP", "VELLORO_DIR_STARTMENU", "VELLORO_DIR_COMMONDESKTOP",
          "VELLORO_DIR_COMMONAPPDATA", "VELLORO_DIR_WINDIR", "VELLORO_DIR_SYSTEMDIR",
          "VELLORO_DIR_PROGRAMFILES", "VELLORO_DIR_COMMONPROGRAMFILES"}) {
      overrides_.emplace_back(std::make_unique<ScopedEnvironment>(name, LinuxFolder(name)));
    }
  }

  // The folder the system itself gives for a tag: on Windows read from the environment the
  // system sets up, on Linux the scratch folder set above.
  std::string Expected(const std::string& tag) {
    struct Row {
      const char* tag;
      const char* linux_variable;
      std::string windows;
    };
    const Row rows[] = {
        {"<CommonAppDataDir>", "VELLORO_DIR_COMMONAPPDATA", Env("ALLUSERSPROFILE")},
        {"<CommonDesktopDir>", "VELLORO_DIR_COMMONDESKTOP", Env("PUBLIC") + "\\Desktop"},
        {"<CommonProgramFilesDir>", "VELLORO_DIR_COMMONPROGRAMFILES", Env("CommonProgramFiles")},
        {"<Desktop>", "VELLORO_DIR_DESKTOP", Env("USERPROFILE") + "\\Desktop"},
        {"<ProgramFilesDir>", "VELLORO_DIR_PROGRAMFILES", Env("ProgramFiles")},
        {"<StartMenu>", "VELLORO_DIR_STARTMENU",
         Env("APPDATA") + "\\Microsoft\\Windows\\Start Menu"},
        {"<SystemDir>", "VELLORO_DIR_SYSTEMDIR", Env("windir") + "\\system32"},
        {"<WinDir>", "VELLORO_DIR_WINDIR", Env("windir")},
    };
    for (const Row& row : rows) {
      if (tag == row.tag)
        return IsWindows() ? support::ToLowerAscii(row.windows) : LinuxFolder(row.linux_variable);
    }
    ADD_FAILURE() << "no expectation for " << tag;
    return {};
  }

  // Windows paths differ in letter case between the shell and the environment.
  std::string Comparable(const std::string& path) {
    return IsWindows() ? support::ToLowerAscii(path) : path;
  }

  std::string Translate(std::string_view tag) const { return TranslateDirTag(tag, client_); }
  std::string Expand(std::string_view text) const {
    return ExpandPathTag(text, [this](std::string_view tag) { return Translate(tag); });
  }

  test_support::ScopedTempFolder folder_;
  std::vector<std::unique_ptr<ScopedEnvironment>> overrides_;
  // A client elsewhere than this test program, so that its folder comes from here.
  const platform::ClientPaths client_ = ClientAt();
};

TEST_F(DirectoryTagsTest, EveryTableTagGivesItsFolderInAnyLetterCase) {
  for (const char* tag :
       {"<CommonAppDataDir>", "<CommonDesktopDir>", "<CommonProgramFilesDir>", "<Desktop>",
        "<ProgramFilesDir>", "<StartMenu>", "<SystemDir>", "<WinDir>"}) {
    SCOPED_TRACE(tag);
    const std::string folder = Translate(tag);
    EXPECT_FALSE(folder.empty());
    EXPECT_EQ(Comparable(folder), Expected(tag));
    EXPECT_EQ(Translate(support::ToLowerAscii(tag)), folder);
  }
  EXPECT_EQ(Translate("<WINDIR>"), Translate("<WinDir>"));
}

TEST_F(DirectoryTagsTest, ClientTagsNeedTheirExactCase) {
  const std::string client_folder = client_.client_folder;
  ASSERT_FALSE(client_folder.empty());
  EXPECT_EQ(Translate("<ApplicationDir>"), client_folder);
  EXPECT_TRUE(client_folder.back() == '\\' || client_folder.back() == '/');
  EXPECT_EQ(Translate("<CurrentDrive>"), client_.client_drive);
  if (IsWindows()) {
    EXPECT_EQ(Translate("<CurrentDrive>").size(), 2u);  // "C:", no backslash
  }

  // Other spellings reach the table, whose rows for these two name the desktop.
  EXPECT_EQ(Translate("<applicationdir>"), Translate("<Desktop>"));
  EXPECT_EQ(Translate("<CURRENTDRIVE>"), Translate("<Desktop>"));
}

TEST_F(DirectoryTagsTest, UnknownTagsStandForTheClientFolder) {
  for (const char* tag : {"<NoSuchTag>", "", "WinDir", "<WinDir> ", "<>"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Translate(tag), client_.client_folder);
  }
  EXPECT_EQ(ShellFolderForTag("<NoSuchTag>", "fallback"), "fallback");
}

TEST_F(DirectoryTagsTest, FolderWithoutPathIsEmpty) {
  if (IsWindows())
    GTEST_SKIP() << "the shell has a path for every folder in the table";
  ScopedEnvironment no_path("VELLORO_DIR_WINDIR", "");
  EXPECT_EQ(Translate("<WinDir>"), "");
  // Not reported by the expansion: what follows the tag is left on its own.
  EXPECT_EQ(Expand("<WinDir>\\a"), "/a");
}

TEST(LinuxShellFoldersTest, DefaultsALinuxUserExpects) {
  if (IsWindows())
    GTEST_SKIP() << "Linux folders";
  const platform::ClientPaths client = ClientAt();
  const auto Translate = [&client](std::string_view tag) { return TranslateDirTag(tag, client); };
  test_support::ScopedTempFolder home;
  // Each variable is saved by its ScopedEnvironment, then removed for the test.
  std::vector<std::unique_ptr<ScopedEnvironment>> cleared;
  for (const char* name :
       {"VELLORO_DIR_DESKTOP", "VELLORO_DIR_STARTMENU", "VELLORO_DIR_COMMONDESKTOP",
        "VELLORO_DIR_COMMONAPPDATA", "VELLORO_DIR_WINDIR", "VELLORO_DIR_SYSTEMDIR",
        "VELLORO_DIR_PROGRAMFILES", "VELLORO_DIR_COMMONPROGRAMFILES"}) {
    cleared.emplace_back(std::make_unique<ScopedEnvironment>(name, "x"));
    platform::UnsetEnvironmentValue(name);
  }
  ScopedEnvironment home_variable("HOME", home.path());
  ScopedEnvironment desktop("XDG_DESKTOP_DIR", "x");
  platform::UnsetEnvironmentValue("XDG_DESKTOP_DIR");
  ScopedEnvironment data_home("XDG_DATA_HOME", "x");
  platform::UnsetEnvironmentValue("XDG_DATA_HOME");

  EXPECT_EQ(Translate("<Desktop>"), home.path() + "/Desktop");
  EXPECT_EQ(Translate("<StartMenu>"), home.path() + "/.local/share/applications");
  EXPECT_EQ(Translate("<CommonDesktopDir>"), "/usr/share/applications");
  EXPECT_EQ(Translate("<CommonAppDataDir>"), "/var/lib");
  EXPECT_EQ(Translate("<WinDir>"), "/usr");
  EXPECT_EQ(Translate("<SystemDir>"), "/usr/bin");
  EXPECT_EQ(Translate("<ProgramFilesDir>"), "/opt");
  EXPECT_EQ(Translate("<CommonProgramFilesDir>"), "/usr/lib");

  ScopedEnvironment xdg_desktop("XDG_DESKTOP_DIR", "/srv/desk/");
  ScopedEnvironment xdg_data("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(Translate("<Desktop>"), "/srv/desk");
  EXPECT_EQ(Translate("<StartMenu>"), "/srv/data/applications");
}

TEST_F(DirectoryTagsTest, ExpandPathTag) {
  const std::string system = Translate("<SystemDir>");
  const std::string windows = Translate("<WinDir>");
  const std::string client = client_.client_folder;
  const char sep = IsWindows() ? '\\' : '/';
  EXPECT_EQ(Expand("<SystemDir>\\regsvr32.exe"), system + sep + "regsvr32.exe");
  EXPECT_EQ(Expand("x<WinDir>\\a"), windows + sep + "a");
  EXPECT_EQ(Expand("<windir>/a//b"), windows + sep + "a" + sep + "b");
  // The client folder's own separator and the one after the tag become one.
  EXPECT_EQ(Expand("<ApplicationDir>\\sub\\f.exe"), client + "sub" + sep + "f.exe");
  EXPECT_EQ(Expand("<NoSuchTag>f.exe"), client + "f.exe");
  // Without a closed tag nothing is done, not even normalisation.
  for (const char* text : {"notepad.exe", "a//b\\\\c", "<WinDir\\a//b", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Expand(text), text);
  }
}

}  // namespace
}  // namespace items
