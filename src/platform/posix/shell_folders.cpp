/*
 * Finds the folder behind a Windows folder number and makes paths absolute. A lookup walks one
 * table: the row's override variable comes first, then its fixed path, and rows without one take a
 * path built from the user's XDG variables or home folder. Path conversion is separate and works
 * on the text alone, apart from asking for the current directory, so the result need not exist.
 * Failure comes back as an empty optional, and nothing is cached, so a changed environment shows
 * in the next call.
 */
#include "platform/shell_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// The same limit as Windows paths, so descriptions behave alike on both targets.
constexpr size_t kMaxPathCharacters = 260;

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

// Treats a variable that is set but empty as unset, so the callers fall back to their defaults;
// Environment keeps the two cases apart.
std::optional<std::string> NonEmptyEnvironment(const char* name) {
  std::optional<std::string> value = Environment(name);
  if (value && value->empty())
    return std::nullopt;
  return value;
}

std::optional<std::string> HomeFolder() {
  if (std::optional<std::string> home = NonEmptyEnvironment("HOME"))
    return home;
  // With HOME unset or empty, the user database decides, by real user id. The entry belongs to the
  // C library, hence the copy on return.
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0')
    return std::nullopt;
  return std::string(entry->pw_dir);
}

std::optional<std::string> BelowHome(const char* relative) {
  std::optional<std::string> home = HomeFolder();
  if (!home)
    return std::nullopt;
  return *home + "/" + relative;
}

std::optional<std::string> DesktopFolder() {
  if (std::optional<std::string> desktop = NonEmptyEnvironment("XDG_DESKTOP_DIR"))
    return desktop;
  return BelowHome("Desktop");
}

std::optional<std::string> StartMenuFolder() {
  if (std::optional<std::string> data = NonEmptyEnvironment("XDG_DATA_HOME"))
    return *data + "/applications";
  return BelowHome(".local/share/applications");
}

struct FolderRow {
  int32_t csidl;
  const char* override_variable;
  const char* fixed_default;  // null: computed from the user's environment
};

// A row with a null default needs a branch of its own in SpecialFolderPath, which takes such a row
// for the start menu unless it is the desktop.
constexpr FolderRow kFolders[] = {
    {kCsidlDesktop, "VELLORO_DIR_DESKTOP", nullptr},
    {kCsidlStartMenu, "VELLORO_DIR_STARTMENU", nullptr},
    {kCsidlCommonDesktopDirectory, "VELLORO_DIR_COMMONDESKTOP", "/usr/share/applications"},
    {kCsidlCommonAppData, "VELLORO_DIR_COMMONAPPDATA", "/var/lib"},
    {kCsidlWindows, "VELLORO_DIR_WINDIR", "/usr"},
    {kCsidlSystem, "VELLORO_DIR_SYSTEMDIR", "/usr/bin"},
    {kCsidlProgramFiles, "VELLORO_DIR_PROGRAMFILES", "/opt"},
    {kCsidlProgramFilesCommon, "VELLORO_DIR_COMMONPROGRAMFILES", "/usr/lib"},
};

std::string WithoutTrailingSlashes(std::string path) {
  // The size check keeps the root: "//" ends as "/", while "/opt/" becomes "/opt".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// Lexical resolution of "." and ".." in an absolute path, as the C runtime's full-path
// conversion does; ".." at the root stays at the root.
std::string ResolveDots(const std::string& absolute) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty parts, from doubled or trailing slashes, are dropped: "/a/./b/../c/" leaves the parts a
  // and c and ends as "/a/c/".
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos)
      end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts)
    result += "/" + part;
  // A trailing separator names a folder; keep it as the Windows conversion does.
  if (!absolute.empty() && absolute.back() == '/' && !result.empty())
    result += '/';
  return result.empty() ? "/" : result;
}

}  // namespace

std::optional<std::string> SpecialFolderPath(int32_t csidl) {
  for (const FolderRow& row : kFolders) {
    if (row.csidl != csidl)
      continue;
    // An override that is set but empty still wins and gives an empty path, not the default.
    if (std::optional<std::string> forced = Environment(row.override_variable))
      return WithoutTrailingSlashes(*forced);
    std::optional<std::string> folder;
    if (row.fixed_default != nullptr)
      folder = row.fixed_default;
    else if (csidl == kCsidlDesktop)
      folder = DesktopFolder();
    else
      folder = StartMenuFolder();
    if (folder)
      return WithoutTrailingSlashes(*folder);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> FullPathName(const std::string& path) {
  std::string absolute = path;
  if (path.empty() || path[0] != '/') {
    std::vector<char> buffer(4096);
    if (getcwd(buffer.data(), buffer.size()) == nullptr)
      return std::nullopt;
    absolute = std::string(buffer.data()) + "/" + path;
  }
  std::string result = ResolveDots(absolute);
  // At most 259 bytes pass. The length is tested after the dots are resolved, so a long path with
  // many ".." can still fit.
  if (result.size() >= kMaxPathCharacters)
    return std::nullopt;
  return result;
}

}  // namespace platform
