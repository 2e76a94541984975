#pragma once

// Files that the privileged service opens at paths an ordinary user may have had a hand in
// (downloads left in the user's own folder): no part of the path may be a link of any kind, or
// the user could make the service read or write a file of the user's choosing. Linux refuses
// symbolic links in every component, Windows every reparse point (symbolic links, junctions and
// the rest), and also a component whose final path (GetFinalPathNameByHandleW) is not the one
// asked for: Wine follows a Unix link without showing a reparse point, and a short (8.3) name
// or a drive made with subst is refused that way too. "\" separates folders on Linux too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/unique_handle.h"

namespace platform {

struct NoFollowFileOpening;

// The alignment and the multiple of size of the writes that WritePastCache sends to the disk.
inline constexpr size_t kDirectWriteUnit = 4096;

// One open file. Move-only; closing happens when it goes.
class NoFollowFile {
 public:
  NoFollowFile() = default;
  // Takes a handle that an opening of the back end made.
  explicit NoFollowFile(UniqueHandle handle) : handle_(std::move(handle)) {}

  // An existing regular file for reading. Refused when a component is a link, or the file is a
  // folder, a device, a pipe or a socket (Linux opens without waiting, so a pipe planted there
  // cannot stall the caller). Windows shares the file for reading only, so it cannot change
  // while it is open.
  [[nodiscard]] static NoFollowFileOpening OpenForReading(const std::string& path);
  // A new file for reading and writing, made here: fails when anything is at the path already,
  // a dangling link included. Linux makes it with mode 0600; Windows shares it with nobody and
  // it takes the folder's inherited security.
  [[nodiscard]] static NoFollowFileOpening CreateNew(const std::string& path);

  [[nodiscard]] bool IsOpen() const { return handle_.IsValid(); }
  // Up to `count` bytes from the current position; 0 at the end, none on failure.
  [[nodiscard]] std::optional<size_t> Read(void* buffer, size_t count);
  // All `count` bytes, or false.
  [[nodiscard]] bool Write(const void* data, size_t count);
  // Linux: the writes that follow go to the disk past the page cache (O_DIRECT) while each is
  // a whole number of kDirectWriteUnit bytes from a buffer aligned to it; the first other write
  // turns that off for good. For a large file written once and not read again here: it takes
  // no new memory and leaves no dirty pages behind. False where the file system refuses it,
  // and on Windows, which does not do it; writes then go through the cache.
  [[nodiscard]] bool WritePastCache();
  // The file's size now; none on failure.
  [[nodiscard]] std::optional<uint64_t> Size() const;
  [[nodiscard]] bool IsRegularFile() const;
  // Linux: the file's owner (uid), so that the caller can tell whose download it is. None on
  // Windows and on failure.
  [[nodiscard]] std::optional<uint32_t> OwnerUser() const;

 private:
  bool LeaveDirectWrites();

  UniqueHandle handle_;
  bool past_cache_ = false;
};

struct NoFollowFileOpening {
  // Open when the opening succeeded.
  NoFollowFile file;
  // The system's error code (errno on Linux, GetLastError on Windows) when it failed; a link on
  // the way is ELOOP on Linux and ERROR_CANT_ACCESS_FILE on Windows.
  uint32_t error = 0;
  // What failed, naming the path or the component that was refused; empty on success.
  std::string reason;

  [[nodiscard]] bool opened() const { return file.IsOpen(); }
};

// For a path that may not exist yet (one about to be made): true when an existing component is
// a link or reparse point, and also when one cannot be looked at, since it cannot be shown not
// to be. Components after the first missing one do not exist and are not links.
[[nodiscard]] bool PathHasLink(const std::string& path);

}  // namespace platform
