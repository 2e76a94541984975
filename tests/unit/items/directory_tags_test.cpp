#include "items/directory_tags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "startup/system_info.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/text.h"

namespace items {
namespace {

using test_support::IsWindows;
using test_support::ScopedEnvironment;

// Paths in the cases are written with "\" and compared with the platform's separator.
std::string Native(std::string path) {
  if (!IsWindows()) {
    for (char& c : path) {
      if (c == '\\')
        c = '/';
    }
  }
  return path;
}

std::string Env(const std::string& name) {
  return platform::EnvironmentValue(name).value_or("");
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

  test_support::ScopedTempFolder folder_;
  std::vector<std::unique_ptr<ScopedEnvironment>> overrides_;
};

TEST_F(DirectoryTagsTest, EveryTableTagGivesItsFolderInAnyLetterCase) {
  for (const char* tag :
       {"<CommonAppDataDir>", "<CommonDesktopDir>", "<CommonProgramFilesDir>", "<Desktop>",
        "<ProgramFilesDir>", "<StartMenu>", "<SystemDir>", "<WinDir>"}) {
    SCOPED_TRACE(tag);
    const std::string folder = TranslateDirTag(tag);
    EXPECT_FALSE(folder.empty());
    EXPECT_EQ(Comparable(folder), Expected(tag));
    EXPECT_EQ(TranslateDirTag(support::ToLowerAscii(tag)), folder);
  }
  EXPECT_EQ(TranslateDirTag("<WINDIR>"), TranslateDirTag("<WinDir>"));
}

TEST_F(DirectoryTagsTest, ClientTagsNeedTheirExactCase) {
  const std::string client_folder = startup::ClientFolder();
  ASSERT_FALSE(client_folder.empty());
  EXPECT_EQ(TranslateDirTag("<ApplicationDir>"), client_folder);
  EXPECT_TRUE(client_folder.back() == '\\' || client_folder.back() == '/');
  EXPECT_EQ(TranslateDirTag("<CurrentDrive>"), startup::ClientDrive());
  if (IsWindows()) {
    EXPECT_EQ(TranslateDirTag("<CurrentDrive>").size(), 2u);  // "C:", no backslash
  }

  // Other spellings reach the table, whose rows for these two name the desktop.
  EXPECT_EQ(TranslateDirTag("<applicationdir>"), TranslateDirTag("<Desktop>"));
  EXPECT_EQ(TranslateDirTag("<CURRENTDRIVE>"), TranslateDirTag("<Desktop>"));
}

TEST_F(DirectoryTagsTest, UnknownTagsStandForTheClientFolder) {
  for (const char* tag : {"<NoSuchTag>", "", "WinDir", "<WinDir> ", "<>"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(TranslateDirTag(tag), startup::ClientFolder());
  }
  EXPECT_EQ(ShellFolderForTag("<NoSuchTag>", "fallback"), "fallback");
}

TEST_F(DirectoryTagsTest, FolderWithoutPathIsEmpty) {
  if (IsWindows())
    GTEST_SKIP() << "the shell has a path for every folder in the table";
  ScopedEnvironment no_path("VELLORO_DIR_WINDIR", "");
  EXPECT_EQ(TranslateDirTag("<WinDir>"), "");
  // Not reported by the expansion: what follows the tag is left on its own.
  EXPECT_EQ(ExpandPathTag("<WinDir>\\a"), "/a");
}

TEST(LinuxShellFoldersTest, DefaultsALinuxUserExpects) {
  if (IsWindows())
    GTEST_SKIP() << "Linux folders";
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

  EXPECT_EQ(TranslateDirTag("<Desktop>"), home.path() + "/Desktop");
  EXPECT_EQ(TranslateDirTag("<StartMenu>"), home.path() + "/.local/share/applications");
  EXPECT_EQ(TranslateDirTag("<CommonDesktopDir>"), "/usr/share/applications");
  EXPECT_EQ(TranslateDirTag("<CommonAppDataDir>"), "/var/lib");
  EXPECT_EQ(TranslateDirTag("<WinDir>"), "/usr");
  EXPECT_EQ(TranslateDirTag("<SystemDir>"), "/usr/bin");
  EXPECT_EQ(TranslateDirTag("<ProgramFilesDir>"), "/opt");
  EXPECT_EQ(TranslateDirTag("<CommonProgramFilesDir>"), "/usr/lib");

  ScopedEnvironment xdg_desktop("XDG_DESKTOP_DIR", "/srv/desk/");
  ScopedEnvironment xdg_data("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(TranslateDirTag("<Desktop>"), "/srv/desk");
  EXPECT_EQ(TranslateDirTag("<StartMenu>"), "/srv/data/applications");
}

TEST_F(DirectoryTagsTest, ExpandPathTag) {
  const std::string system = TranslateDirTag("<SystemDir>");
  const std::string windows = TranslateDirTag("<WinDir>");
  const std::string client = startup::ClientFolder();
  const char sep = IsWindows() ? '\\' : '/';
  EXPECT_EQ(ExpandPathTag("<SystemDir>\\regsvr32.exe"), system + sep + "regsvr32.exe");
  EXPECT_EQ(ExpandPathTag("x<WinDir>\\a"), windows + sep + "a");
  EXPECT_EQ(ExpandPathTag("<windir>/a//b"), windows + sep + "a" + sep + "b");
  // The client folder's own separator and the one after the tag become one.
  EXPECT_EQ(ExpandPathTag("<ApplicationDir>\\sub\\f.exe"), client + "sub" + sep + "f.exe");
  EXPECT_EQ(ExpandPathTag("<NoSuchTag>f.exe"), client + "f.exe");
  // Without a closed tag nothing is done, not even normalisation.
  for (const char* text : {"notepad.exe", "a//b\\\\c", "<WinDir\\a//b", ""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ExpandPathTag(text), text);
  }
}

TEST(NormalizePathTest, SeparatorsAndRuns) {
  struct Case {
    const char* path;
    const char* expected;  // with "\" for the platform's separator
  };
  const Case cases[] = {
      {"C:/dir//sub///file", "C:\\dir\\sub\\file"},
      {"\\\\server\\share\\\\dir\\file", "\\\\server\\share\\dir\\file"},
      {"//server/share//dir", "\\\\server\\share\\dir"},
      {"\\\\\\\\server\\share", "\\\\server\\share"},  // four at the start: still UNC
      {"a\\\\\\\\b", "a\\b"},                          // four collapse to one
      {"a\\\\\\\\\\b", "a\\\\b"},                      // five to two
      {"a\\\\\\b", "a\\b"},                            // three to one
      {"\\\\", "\\\\"},
      {"\\", "\\"},
      {"", ""},
      {".", "."},  // too short to be made absolute
      {"dir\\file.txt", "dir\\file.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NormalizePath(c.path), Native(c.expected));
  }
}

TEST(NormalizePathTest, LeadingDotBecomesAbsolute) {
  test_support::ScopedTempFolder folder;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::create_directories(folder.File("cur"));
  std::filesystem::current_path(folder.File("cur"));
  const std::string current = std::filesystem::current_path().string();
  const std::string parent = std::filesystem::current_path().parent_path().string();
  const char sep = IsWindows() ? '\\' : '/';

  EXPECT_EQ(NormalizePath(".\\a\\b.txt"), current + sep + "a" + sep + "b.txt");
  EXPECT_EQ(NormalizePath("./a//b.txt"), current + sep + "a" + sep + "b.txt");
  EXPECT_EQ(NormalizePath("..\\x"), parent + sep + "x");
  EXPECT_EQ(NormalizePath(".hidden"), current + sep + ".hidden");
  std::filesystem::current_path(previous);
}

TEST(NormalizePathTest, OverlongDotPathStaysRelative) {
  const std::string path = ".\\" + std::string(300, 'a');
  EXPECT_EQ(NormalizePath(path), Native(path));
}

}  // namespace
}  // namespace items
