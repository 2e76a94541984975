/*
 * Creates a secret file that must not exist yet and reports success only once fsync accepts the
 * full content, removing the partial file otherwise; a separate check looks for group or other
 * permissions.
 */
#include "platform/secret_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/unique_fd.h"

namespace platform {

SecretFileResult WriteNewSecretFile(const std::string& path, std::string_view bytes) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  // The mode applies at creation, so the secret is never readable by others, not even briefly.
  const UniqueHandle fd(
      open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // O_EXCL makes an existing file, or even a dangling link, fail with EEXIST, so nothing is
  // overwritten.
  if (!fd.IsValid())
    return errno == EEXIST ? SecretFileResult::kExists : SecretFileResult::kFailed;
  size_t done = 0;
  bool written = true;
  while (done < bytes.size()) {
    const ssize_t count = write(posix::Fd(fd), bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0) {
      written = false;
      break;
    }
    done += static_cast<size_t>(count);
  }
  if (written && fsync(posix::Fd(fd)) == 0)
    return SecretFileResult::kWritten;
  // unlink may change errno, so the write or fsync error is kept for the caller.
  const int error = errno;
  unlink(native.c_str());
  errno = error;
  return SecretFileResult::kFailed;
}

bool SecretFileIsExposed(const std::string& path) {
  std::string native = path;
  std::replace(native.begin(), native.end(), '\\', '/');
  struct stat info {};
  // Mode 0640 & 077 gives 040, so exposed; 0600 gives 0. A failed stat also returns false.
  return stat(native.c_str(), &info) == 0 && (info.st_mode & 077) != 0;
}

}  // namespace platform
