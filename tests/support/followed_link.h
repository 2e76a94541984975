#pragma once

// Links that the system follows when it opens a path through them, as an attacker would plant
// them, for the tests of what must never follow one. Each back end (support/posix,
// support/win32) makes what its system has; when it cannot, made() is false and why_not() says
// why, for the test's skip.

#include <string>

namespace test_support {

enum class LinkKind {
  // Linux: symlink(2). Windows: CreateSymbolicLinkW (which needs the right to); Wine's makes
  // nothing, so there a Linux symbolic link is made on the Linux paths, which Wine follows
  // without showing it as a reparse point.
  kSymbolic,
  // Windows: a junction (a mount-point reparse point) to a folder. Linux has none; Wine makes
  // none.
  kJunction,
};

// A link at `link` to `target` (which exists) while the object lives. Removed first, since a
// scratch folder's removal may follow it and delete what it leads to.
class PlantedLink {
 public:
  PlantedLink(LinkKind kind, const std::string& target, const std::string& link);
  // Removes the link itself, never what it leads to.
  ~PlantedLink();
  PlantedLink(const PlantedLink&) = delete;
  PlantedLink& operator=(const PlantedLink&) = delete;

  [[nodiscard]] bool made() const { return made_; }
  [[nodiscard]] const std::string& why_not() const { return why_not_; }

 private:
  std::string link_;
  bool made_ = false;
  // Windows: made as a Linux link under Wine, and so removed on Linux too.
  bool made_on_linux_ = false;
  std::string why_not_;
};

}  // namespace test_support
