#pragma once

// What folders hold, to show that something changed nothing in them: every file, folder and
// link below them (links not followed) with its owner, group and mode (Linux) and a file's
// bytes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/file_guards.h"

namespace test_support {

struct PathState {
  char kind = '?';  // 'd' folder, 'f' file, 'l' link, '?' anything else
  std::optional<Ownership> owner;
  uint32_t mode = 0;
  std::string bytes;  // a file's content, a link's target
  bool operator==(const PathState&) const = default;
};

using TreeSnapshot = std::map<std::string, PathState>;

// The roots and everything below them; a root that is missing is left out.
[[nodiscard]] TreeSnapshot TakeTreeSnapshot(const std::vector<std::string>& roots);

// One line per path added, removed or changed ("changed PATH: mode 100600 -> 100644"); none
// when the two are the same.
[[nodiscard]] std::vector<std::string> TreeDifferences(const TreeSnapshot& before,
                                                       const TreeSnapshot& after);

}  // namespace test_support
