#pragma once

// A path as the Linux system calls take it: "\" in a path written for Windows separates too.

#include <string>
#include <string_view>

namespace platform::posix {

[[nodiscard]] inline std::string SystemPath(std::string_view path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '\\')
      c = '/';
  }
  return converted;
}

}  // namespace platform::posix
