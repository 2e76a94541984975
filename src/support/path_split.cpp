/*
 * Takes a path apart from both ends: a two-character drive comes off first, the last separator
 * closes the directory, and the last dot after it starts the extension. The four parts joined in
 * that order give the input back unchanged.
 */
#include "support/path_split.h"

namespace support {

SplitPathParts SplitPath(std::string_view path) {
  SplitPathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = std::string(path.substr(0, 2));
    path.remove_prefix(2);
  }
  const size_t last_separator = path.find_last_of("\\/");
  std::string_view file_name = path;
  if (last_separator != std::string_view::npos) {
    parts.directory = std::string(path.substr(0, last_separator + 1));
    file_name = path.substr(last_separator + 1);
  }
  // Searched in the file name alone, so a dot in a folder does not count: "a.b\c" has no
  // extension, while ".cfg" is all extension with an empty name.
  const size_t dot = file_name.find_last_of('.');
  if (dot == std::string_view::npos) {
    parts.name = std::string(file_name);
  } else {
    parts.name = std::string(file_name.substr(0, dot));
    parts.extension = std::string(file_name.substr(dot));
  }
  return parts;
}

std::string StripTrailingSeparators(std::string_view path) {
  while (!path.empty() && IsPathSeparator(path.back()))
    path.remove_suffix(1);
  return std::string(path);
}

}  // namespace support
