#pragma once

// What a test does to files and folders that only one system can: links, owners, modes, files
// held open without sharing and files made unchangeable. Each back end (support/posix,
// support/win32) implements these; a call that the system cannot do returns false, and the test
// skips with its reason.

#include <cstdint>
#include <string>

namespace test_support {

// A symbolic link at `link` to `target`.
[[nodiscard]] bool MakeSymbolicLink(const std::string& target, const std::string& link);

// Linux: whether the test runs as root, who may give files away and ignores modes.
[[nodiscard]] bool RunsAsRoot();
// Linux: the effective user id, and a path's mode bits (lstat, not following links).
[[nodiscard]] uint32_t EffectiveUser();
[[nodiscard]] uint32_t ModeOf(const std::string& path);
// Linux: chown(2) (of a link itself) and chmod(2).
[[nodiscard]] bool SetOwner(const std::string& path, uint32_t user, uint32_t group);
[[nodiscard]] bool SetMode(const std::string& path, uint32_t mode);
// Linux: the file system's immutable flag (chattr +i), which holds root back too; needs root
// and a file system that has the flag.
[[nodiscard]] bool SetImmutable(const std::string& path, bool immutable);

// Windows: the file opened with no sharing at all, so that no other process can read, write,
// rename or delete it until it is closed; -1 when it could not be opened (and on Linux).
[[nodiscard]] intptr_t HoldWithoutSharing(const std::string& path);
void ReleaseHeld(intptr_t handle);

// Linux: limits every file this process writes to `bytes` (RLIMIT_FSIZE, as `ulimit -f`), with
// SIGXFSZ ignored so that a write past the limit fails with EFBIG instead of ending the
// process. Only for a child process of a test (a death test's statement).
[[nodiscard]] bool LimitFileSizeOfThisProcess(uint64_t bytes);

}  // namespace test_support
