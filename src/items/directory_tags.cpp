#include "items/directory_tags.h"

#include <optional>

#include "platform/paths.h"
#include "platform/shell_folders.h"
#include "startup/system_info.h"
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

// Non-overlapping, left to right: a run of n separators becomes ceil(n / 2).
std::string HalveSeparatorRuns(const std::string& path, char separator) {
  std::string result;
  result.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    result += path[i];
    if (path[i] == separator && i + 1 < path.size() && path[i + 1] == separator)
      ++i;
  }
  return result;
}

}  // namespace

std::span<const DirectoryTag> DirectoryTagTable() {
  return kDirectoryTags;
}

std::string TranslateDirTag(std::string_view tag) {
  if (tag == kApplicationDirTag)
    return startup::ClientFolder();
  if (tag == kCurrentDriveTag)
    return startup::ClientDrive();
  return ShellFolderForTag(tag, startup::ClientFolder());
}

std::string ShellFolderForTag(std::string_view tag, std::string_view fallback) {
  for (const DirectoryTag& row : kDirectoryTags) {
    if (!support::EqualsIgnoreCase(tag, row.tag))
      continue;
    std::optional<std::string> folder = platform::SpecialFolderPath(row.folder);
    if (!folder)
      return std::string(fallback);
    return *folder;
  }
  return std::string(fallback);
}

std::string ExpandPathTag(std::string_view text) {
  const size_t open = text.find('<');
  if (open == std::string_view::npos)
    return std::string(text);
  const size_t close = text.find('>', open);
  if (close == std::string_view::npos)
    return std::string(text);
  const std::string_view tag = text.substr(open, close - open + 1);
  const std::string_view rest = text.substr(close + 1);
  return NormalizePath(TranslateDirTag(tag) + std::string(rest));
}

std::string NormalizePath(std::string_view path) {
  const char separator = platform::PreferredSeparator();
  const char foreign = separator == '/' ? '\\' : '/';
  std::string result(path);
  for (char& c : result) {
    if (c == foreign)
      c = separator;
  }

  bool unc = false;
  if (result.size() >= 2) {
    if (result[0] == separator && result[1] == separator) {
      unc = true;
    } else if (result[0] == '.') {
      if (std::optional<std::string> absolute = platform::FullPathName(result))
        result = *absolute;
    }
  }

  // Twice, so runs of up to four collapse to one.
  result = HalveSeparatorRuns(HalveSeparatorRuns(result, separator), separator);
  if (unc)
    result.insert(result.begin(), separator);
  return result;
}

}  // namespace items
