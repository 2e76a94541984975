#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_files.h"

namespace platform {
namespace {

FileLock Try(const std::string& path, FileLock::Outcome expected) {
  FileLock::Outcome outcome = FileLock::Outcome::kFailed;
  uint32_t error = 0;
  FileLock lock = FileLock::TryLock(path, outcome, error);
  EXPECT_EQ(outcome, expected) << path;
  EXPECT_EQ(lock.IsHeld(), expected == FileLock::Outcome::kLocked);
  EXPECT_EQ(error != 0, expected == FileLock::Outcome::kFailed);
  return lock;
}

// Two opens of one lock file in one process exclude each other, as two processes do: the
// installation's lock is per open file, not per process.
TEST(FileLockTest, ASecondLockWaitsForTheFirstToBeReleased) {
  const test_support::ScopedTempFolder folder;
  const std::string path = folder.File("VelloroInstall.lock");
  FileLock first = Try(path, FileLock::Outcome::kLocked);
  Try(path, FileLock::Outcome::kBusy);
  FileLock moved = std::move(first);
  Try(path, FileLock::Outcome::kBusy);
  moved.Release();
  EXPECT_FALSE(moved.IsHeld());
  Try(path, FileLock::Outcome::kLocked);
}

TEST(FileLockTest, AFolderThatIsNotThereFails) {
  const test_support::ScopedTempFolder folder;
  Try(folder.File("missing/VelloroInstall.lock"), FileLock::Outcome::kFailed);
}

}  // namespace
}  // namespace platform
