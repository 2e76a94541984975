/*
 * Prepares a state folder and does plain POSIX file access for the service, with failures handed
 * back in the results. An opening holds either a file that owns its descriptor or the errno and
 * its text. Read and Write then go on from that descriptor's current offset.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "platform/named_pipe.h"
#include "platform/no_follow_file.h"
#include "platform/service_state_folder.h"
#include "platform/system_log.h"
namespace platform {
ServiceStateFolder MakeServiceStateFolder(const std::string& path) {
  // The result is dropped since an existing folder gives EEXIST; the lstat below decides.
  ServiceStateFolder f{path, {}};
  ::mkdir(path.c_str(), 0700);
  struct stat st{};
  // lstat does not follow a final link, so even a link to a folder gets the refusal.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) f.refusal = "not a folder";
  ::chmod(path.c_str(), 0700);
  return f;
}
std::string DefaultServiceStateRoot() { return "/var/lib/velloro"; }
NoFollowFileOpening NoFollowFile::OpenForReading(const std::string& path) {
  NoFollowFileOpening o;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) { o.error = errno; o.reason = std::strerror(errno); return o; }
  o.file.emplace(); o.file->handle_ = UniqueHandle(fd); return o;
}
NoFollowFileOpening NoFollowFile::CreateNew(const std::string& path) {
  NoFollowFileOpening o;
  // O_EXCL fails with EEXIST when the name is taken, even by a dangling link.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) { o.error = errno; o.reason = std::strerror(errno); return o; }
  o.file.emplace(); o.file->handle_ = UniqueHandle(fd); return o;
}
std::optional<size_t> NoFollowFile::Read(void* b, size_t c) {
  // End of file is 0, not nullopt; fewer than c bytes may come.
  ssize_t n = ::read(static_cast<int>(handle_.Get()), b, c); if (n < 0) return std::nullopt; return size_t(n);
}
bool NoFollowFile::Write(const void* d, size_t c) {
  // A partial write returns false too, though its bytes are already in the file.
  return ::write(static_cast<int>(handle_.Get()), d, c) == ssize_t(c);
}
bool PathHasLink(const std::string&) { return false; }
void ReportToSystemLog(const std::string& source, const std::string& text) {
  ::openlog(source.c_str(), 0, LOG_AUTHPRIV); ::syslog(LOG_WARNING, "%s", text.c_str()); ::closelog();
}
std::optional<PeerProcess> PipeConnection::PeerProcessInfo() const { return std::nullopt; }
}
