/*
 * Guards a file against replacement by one of three means, chosen by system and user. The
 * constructor records in guard_ which one it applied, and the destructor undoes just that one. A
 * guard that fails does not throw; it leaves guarded_ false and a reason.
 */
#include "support/file_guards.h"

#include <utility>

#include "support/scoped_environment.h"

namespace test_support {

UnreplaceableFile::UnreplaceableFile(std::string path) : path_(std::move(path)) {
  folder_ = path_.substr(0, path_.find_last_of("/\\"));
  if (IsWindows()) {
    held_ = HoldWithoutSharing(path_);
    guarded_ = held_ != -1;
    guard_ = guarded_ ? Guard::kHeld : Guard::kNone;
    if (!guarded_)
      reason_ = path_ + " cannot be held open without sharing";
  } else if (RunsAsRoot()) {
    guarded_ = SetImmutable(path_, true);
    guard_ = guarded_ ? Guard::kImmutable : Guard::kNone;
    if (!guarded_)
      reason_ = "root ignores modes, and this file system has no immutable flag";
  } else {
    guarded_ = SetMode(path_, 0444) && SetMode(folder_, 0555);
    // Set even on failure, since the file's mode may have changed before the folder's call failed;
    // the destructor then resets both.
    guard_ = Guard::kReadOnly;
    if (!guarded_)
      reason_ = path_ + " and its folder cannot be made read-only";
  }
}

UnreplaceableFile::~UnreplaceableFile() {
  switch (guard_) {
    case Guard::kHeld:
      ReleaseHeld(held_);
      break;
    case Guard::kImmutable:
      (void)SetImmutable(path_, false);
      break;
    case Guard::kReadOnly:
      (void)SetMode(folder_, 0755);
      (void)SetMode(path_, 0644);
      break;
    case Guard::kNone:
      break;
  }
}

}  // namespace test_support
