/*
 * Resolves directory tags to folders and expands them in paths. TranslateDirTag answers two tags
 * from the client's own paths and passes the others to ShellFolderForTag, which searches a
 * constant table and asks the platform for the folder by its number. ExpandPathTag only finds the
 * tag and leaves its meaning to the translator it is given, so it depends on neither of them.
 */
#include "items/directory_tags.h"

#include <optional>

#include "platform/client_paths.h"
#include "platform/paths.h"
#include "platform/shell_folders.h"
#include "support/text.h"

namespace items {
namespace {

constexpr std::string_view kApplicationDirTag = "<ApplicationDir>";
constexpr std::string_view kCurrentDriveTag = "<CurrentDrive>";

// The two resolved-before-the-table rows keep folder 0: a differently cased spelling of them
// reaches the table and gets the desktop, as clients always have.
constexpr DirectoryTag kDirectoryTags[] = {
    {kApplicationDirTag, platform::kCsidlDesktop,
     "The directory where your application (and the update client) has been installed"},
    {"<CommonAppDataDir>", platform::kCsidlCommonAppData,
     R"(C:\Documents and Settings\All Users\Application Data)"},
    {"<CommonDesktopDir>", platform::kCsidlCommonDesktopDirectory,
     R"(C:\Documents and Settings\All Users\Desktop)"},
    {"<CommonProgramFilesDir>", platform::kCsidlProgramFilesCommon, R"(C:\Program Files\Common)"},
    {kCurrentDriveTag, platform::kCsidlDesktop, R"(C:\)"},
    {"<Desktop>", platform::kCsidlDesktop, "The virtual folder representing the Windows desktop"},
    {"<ProgramFilesDir>", platform::kCsidlProgramFiles, R"(C:\Program Files)"},
    {"<StartMenu>", platform::kCsidlStartMenu, R"(C:\Documents and Settings\username\Start Menu)"},
    {"<SystemDir>", platform::kCsidlSystem, R"(C:\Windows\System32)"},
    {"<WinDir>", platform::kCsidlWindows, R"(C:\Windows)"},
};

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const DirectoryTag> DirectoryTagTable() {
  return kDirectoryTags;
}

std::string TranslateDirTag(std::string_view tag, const platform::ClientPaths& paths) {
  if (tag == kApplicationDirTag)
    return paths.client_folder;
  if (tag == kCurrentDriveTag)
    return paths.client_drive;
  return ShellFolderForTag(tag, paths.client_folder);
}

std::string ShellFolderForTag(std::string_view tag, std::string_view fallback) {
  for (const DirectoryTag& row : kDirectoryTags) {
    if (!support::EqualsIgnoreCase(tag, row.tag))
      continue;
    std::optional<std::string> folder = platform::SpecialFolderPath(row.folder);
    // Only a missing result gives the fallback; a folder that comes back as an empty text is
    // returned as it is.
    if (!folder)
      return std::string(fallback);
    return *folder;
  }
  return std::string(fallback);
}

std::string ExpandPathTag(std::string_view text, const DirTagTranslator& translate) {
  const size_t open = text.find('<');
  if (open == std::string_view::npos)
    return std::string(text);
  // The search starts at the opening bracket, so a '>' standing before it is not taken for the
  // tag's end.
  const size_t close = text.find('>', open);
  if (close == std::string_view::npos)
    return std::string(text);
  // The brackets stay on, as the table's tags have them: "<WinDir>\a.txt" splits into "<WinDir>"
  // and "\a.txt".
  const std::string_view tag = text.substr(open, close - open + 1);
  const std::string_view rest = text.substr(close + 1);
  return platform::NormalizePath(translate(tag) + std::string(rest));
}

}  // namespace items
