#include "platform/no_follow_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/posix/no_follow_open.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// Without O_NONBLOCK a FIFO put at the path would hold the opening until someone writes to it.
constexpr int kReadFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;
constexpr int kCreateFlags = O_RDWR | O_NOCTTY | O_CREAT | O_EXCL;
constexpr mode_t kNewFileMode = 0600;

NoFollowFileOpening Refusal(int error, std::string reason) {
  NoFollowFileOpening opening;
  opening.error = static_cast<uint32_t>(error);
  opening.reason = std::move(reason);
  return opening;
}

std::string ErrorText(int error) {
  return SystemErrorMessage(static_cast<uint32_t>(error))
      .value_or("error " + std::to_string(error));
}

// Of the call that just failed.
NoFollowFileOpening SystemRefusal(const std::string& path) {
  const int error = errno;
  return Refusal(error, path + ": " + ErrorText(error));
}

NoFollowFileOpening RefusalOf(const std::string& path, const posix::LinkFreeOpening& opening) {
  if (opening.error == ELOOP)
    return Refusal(ELOOP, (opening.link.empty() ? "a folder of " + path : opening.link) +
                              " is a symbolic link");
  return Refusal(opening.error, path + ": " + ErrorText(opening.error));
}

}  // namespace

NoFollowFileOpening NoFollowFile::OpenForReading(const std::string& path) {
  posix::LinkFreeOpening opening =
      posix::OpenWithoutLinks(path, kReadFlags, 0, posix::LinkFreeResolution::kKernel);
  if (!opening.fd.IsValid())
    return RefusalOf(path, opening);
  struct stat info {};
  if (::fstat(posix::Fd(opening.fd), &info) != 0)
    return SystemRefusal(path);
  if (!S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return Refusal(error, path + " is not a regular file");
  }
  // Reads of a regular file never wait anyway; the flag only guarded the opening.
  const int status = ::fcntl(posix::Fd(opening.fd), F_GETFL);
  if (status == -1 || ::fcntl(posix::Fd(opening.fd), F_SETFL, status & ~O_NONBLOCK) != 0)
    return SystemRefusal(path);
  NoFollowFileOpening result;
  result.file = NoFollowFile(std::move(opening.fd));
  return result;
}

NoFollowFileOpening NoFollowFile::CreateNew(const std::string& path) {
  posix::LinkFreeOpening opening =
      posix::OpenWithoutLinks(path, kCreateFlags, kNewFileMode, posix::LinkFreeResolution::kKernel);
  if (!opening.fd.IsValid())
    return RefusalOf(path, opening);
  // The umask may only have taken bits away; the mode is 0600 whatever it was.
  if (::fchmod(posix::Fd(opening.fd), kNewFileMode) != 0)
    return SystemRefusal(path);
  NoFollowFileOpening result;
  result.file = NoFollowFile(std::move(opening.fd));
  return result;
}

std::optional<size_t> NoFollowFile::Read(void* buffer, size_t count) {
  if (!IsOpen())
    return std::nullopt;
  for (;;) {
    const ssize_t read = ::read(posix::Fd(handle_), buffer, count);
    if (read >= 0)
      return static_cast<size_t>(read);
    if (errno != EINTR)
      return std::nullopt;
  }
}

bool NoFollowFile::WritePastCache() {
  const int status = IsOpen() ? ::fcntl(posix::Fd(handle_), F_GETFL) : -1;
  past_cache_ = status != -1 && ::fcntl(posix::Fd(handle_), F_SETFL, status | O_DIRECT) == 0;
  return past_cache_;
}

// Back to writes through the cache; false when the flag cannot be taken off.
bool NoFollowFile::LeaveDirectWrites() {
  const int status = ::fcntl(posix::Fd(handle_), F_GETFL);
  if (status == -1 || ::fcntl(posix::Fd(handle_), F_SETFL, status & ~O_DIRECT) != 0)
    return false;
  past_cache_ = false;
  return true;
}

bool NoFollowFile::Write(const void* data, size_t count) {
  if (!IsOpen())
    return false;
  const auto* bytes = static_cast<const char*>(data);
  // O_DIRECT refuses a write that is not aligned to the device's blocks (the last piece of a
  // file, say): from then on the cache takes them all.
  if (past_cache_ &&
      (count % kDirectWriteUnit != 0 ||
       reinterpret_cast<uintptr_t>(data) % kDirectWriteUnit != 0) &&
      !LeaveDirectWrites()) {
    return false;
  }
  while (count > 0) {
    const ssize_t written = ::write(posix::Fd(handle_), bytes, count);
    if (written < 0 && errno == EINTR)
      continue;
    // A device whose blocks are larger than the unit refuses the direct write; the cache
    // takes it.
    if (written < 0 && errno == EINVAL && past_cache_ && LeaveDirectWrites())
      continue;
    if (written <= 0)
      return false;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

std::optional<uint64_t> NoFollowFile::Size() const {
  struct stat info {};
  if (!IsOpen() || ::fstat(posix::Fd(handle_), &info) != 0)
    return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool NoFollowFile::IsRegularFile() const {
  struct stat info {};
  return IsOpen() && ::fstat(posix::Fd(handle_), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<uint32_t> NoFollowFile::OwnerUser() const {
  struct stat info {};
  if (!IsOpen() || ::fstat(posix::Fd(handle_), &info) != 0)
    return std::nullopt;
  return static_cast<uint32_t>(info.st_uid);
}

bool PathHasLink(const std::string& path) {
  return !posix::FirstLinkOf(path).empty();
}

}  // namespace platform
