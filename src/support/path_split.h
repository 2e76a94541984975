#pragma once

// Splitting paths into drive, folder, name and extension, as the C runtime's _wsplitpath does.
// Both "\" and "/" separate on every target, so Windows paths in an update description split
// the same way on Linux.

#include <string>
#include <string_view>

namespace support {

struct SplitPathParts {
  std::string drive;      // "C:" (Linux paths have none)
  std::string directory;  // from the first separator up to and with the last one: "\a\b\"
  std::string name;       // the file name without its extension
  std::string extension;  // from the last "." of the file name on: ".exe"
};

[[nodiscard]] SplitPathParts SplitPath(std::string_view path);

[[nodiscard]] inline bool IsPathSeparator(char c) {
  return c == '\\' || c == '/';
}

// The path without its trailing separators.
[[nodiscard]] std::string StripTrailingSeparators(std::string_view path);

}  // namespace support
