#pragma once

// What a test does to files and folders that only one system can: links, owners, modes, files
// held open without sharing and files made unchangeable. Each back end (support/posix,
// support/win32) implements these; a call that the system cannot do returns false, and the test
// skips with its reason.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// A symbolic link at `link` to `target`.
[[nodiscard]] bool MakeSymbolicLink(const std::string& target, const std::string& link);

// Linux: whether the test runs as root, who may give files away and ignores modes.
[[nodiscard]] bool RunsAsRoot();
// Linux: the effective user id, and a path's mode bits (lstat, not following links).
[[nodiscard]] uint32_t EffectiveUser();
[[nodiscard]] uint32_t ModeOf(const std::string& path);
// Linux: a path's owner and group (lstat); none on Windows and for a path that is not there.
struct Ownership {
  uint32_t user = 0;
  uint32_t group = 0;
  bool operator==(const Ownership&) const = default;
};
[[nodiscard]] std::optional<Ownership> OwnerOf(const std::string& path);
// Linux: chown(2) (of a link itself) and chmod(2).
[[nodiscard]] bool SetOwner(const std::string& path, uint32_t user, uint32_t group);
[[nodiscard]] bool SetMode(const std::string& path, uint32_t mode);
// Linux: the file system's immutable flag (chattr +i), which holds root back too; needs root
// and a file system that has the flag.
[[nodiscard]] bool SetImmutable(const std::string& path, bool immutable);

// Linux: caps the size of the files that this process and the programs it starts from now on
// may write (RLIMIT_FSIZE), with SIGXFSZ ignored so that a write past the cap fails (EFBIG)
// instead of ending the writer; false where it cannot (and on Windows). RestoreFileSizeLimit
// puts back the limit and the signal's action as they were.
[[nodiscard]] bool LimitFileSize(uint64_t bytes);
void RestoreFileSizeLimit();

// Linux: a local socket listening at `path`, as a permission manager's would (-1 when it cannot
// be made, and on Windows); closed by ReleaseHeld's Linux twin CloseLocalSocket.
[[nodiscard]] intptr_t ListenOnLocalSocket(const std::string& path);
void CloseLocalSocket(intptr_t socket);

// Linux, as root: runs `program` as `user` (and `group`) and returns its exit code; -1 when it
// cannot be run so (not root, and on Windows).
[[nodiscard]] int RunProgramAsUser(uint32_t user, uint32_t group, const std::string& program,
                                   const std::vector<std::string>& arguments);

// Windows: the file opened with no sharing at all, so that no other process can read, write,
// rename or delete it until it is closed; -1 when it could not be opened (and on Linux).
[[nodiscard]] intptr_t HoldWithoutSharing(const std::string& path);
void ReleaseHeld(intptr_t handle);

// A file that no process of the test's user can replace while the object lives: held open
// without sharing under Windows; on Linux made immutable as root (who ignores modes), else made
// read-only in a folder made read-only. When that cannot be done, guarded() is false and
// reason() says why.
class UnreplaceableFile {
 public:
  explicit UnreplaceableFile(std::string path);
  // Lifts the guard.
  ~UnreplaceableFile();
  UnreplaceableFile(const UnreplaceableFile&) = delete;
  UnreplaceableFile& operator=(const UnreplaceableFile&) = delete;

  [[nodiscard]] bool guarded() const { return guarded_; }
  [[nodiscard]] const std::string& reason() const { return reason_; }

 private:
  enum class Guard { kNone, kHeld, kImmutable, kReadOnly };
  std::string path_;
  std::string folder_;
  Guard guard_ = Guard::kNone;
  intptr_t held_ = -1;
  bool guarded_ = false;
  std::string reason_;
};

}  // namespace test_support
