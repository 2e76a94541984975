#pragma once

// Reads a saved shell link back the way the system would: on Windows the shell's link object
// loads the .lnk file (IShellLinkW with IPersistFile::Load); on Linux the desktop entry is
// parsed with the format's escapes and quoting undone, and desktop-file-validate checks it.
// Each back end (support/posix, support/win32) implements ReadSavedShellLink.

#include <cstdint>
#include <optional>
#include <string>

namespace test_support {

struct SavedShellLink {
  std::string target;  // Linux: the single argument of Exec, unquoted
  std::string description;
  std::string icon_source;
  int32_t icon_index = 0;  // Linux: always 0
  // Linux only: the entry's Type and Name, and what desktop-file-validate said when it found
  // fault (empty for a valid entry).
  std::string type;
  std::string name;
  std::string validation_errors;
};

// None when there is no link at `link_path` (platform::ShellLinkFilePath of it on Linux) or
// it cannot be loaded.
[[nodiscard]] std::optional<SavedShellLink> ReadSavedShellLink(const std::string& link_path);

}  // namespace test_support
