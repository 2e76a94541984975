#pragma once

// A folder below the temporary folder that only this user can change: downloads wait there to
// be installed, so nobody else may replace them, or plant links, in between.

#include <string>

namespace platform {

struct PrivateFolder {
  // Without a trailing separator. Set when refused too, so that the log can name it.
  std::string path;
  // Why the folder cannot be used safely; empty when it can.
  std::string refusal;

  [[nodiscard]] bool usable() const { return refusal.empty(); }
};

// `name` below `temporary_folder` (which ends with a separator).
//
// Windows: the user's temporary folder is the user's own; the result is the temporary folder +
// `name`, which whoever writes into it first makes.
//
// Linux: a temporary folder that others may write to (such as /tmp) must be sticky, and then
// holds a folder of this user's, "velloro-UID", made here with mode 0700 and refused when it is
// not a real folder, belongs to someone else or others may write to it; `name` goes below it.
// A temporary folder that only its owner writes is used as it stands, unless that owner is
// another user (root aside). Every call checks again, since the folder may have gone meanwhile.
[[nodiscard]] PrivateFolder PrivateFolderBelow(const std::string& temporary_folder,
                                               const std::string& name);

}  // namespace platform
