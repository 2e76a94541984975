// Path normalisation shared by both targets: it asks the platform for its separator and, for a
// relative path, its current folder.

#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/shell_folders.h"

namespace platform {
namespace {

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

std::string NormalizePath(std::string_view path) {
  const char separator = PreferredSeparator();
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
      if (std::optional<std::string> absolute = FullPathName(result))
        result = *absolute;
    }
  }

  // Twice, so runs of up to four collapse to one.
  result = HalveSeparatorRuns(HalveSeparatorRuns(result, separator), separator);
  if (unc)
    result.insert(result.begin(), separator);
  return result;
}

}  // namespace platform
