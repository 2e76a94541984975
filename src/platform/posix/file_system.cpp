#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// Every path reaches the system through here: update descriptions are written with "\".
std::string SystemPath(std::string_view path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '\\')
      c = '/';
  }
  return converted;
}

int OpenFlags(uint32_t desired_access, uint32_t creation_disposition, bool& valid) {
  valid = true;
  const bool read = (desired_access & kGenericRead) != 0;
  const bool append = (desired_access & kFileAppendData) != 0;
  const bool write = append || (desired_access & kGenericWrite) != 0;
  int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
  if (append && (desired_access & kGenericWrite) == 0)
    flags |= O_APPEND;
  switch (creation_disposition) {
    case kCreateNew:
      return flags | O_CREAT | O_EXCL;
    case kCreateAlways:
      return flags | O_CREAT | O_TRUNC;
    case kOpenExisting:
      return flags;
    case kOpenAlways:
      return flags | O_CREAT;
    case kTruncateExisting:
      valid = write;  // as on Windows, truncating needs write access
      return flags | O_TRUNC;
    default:
      valid = false;
      return flags;
  }
}

ssize_t RetryRead(int fd, void* buffer, size_t count) {
  ssize_t result;
  do {
    result = ::read(fd, buffer, count);
  } while (result < 0 && errno == EINTR);
  return result;
}

// Writes everything or fails; used by copies, where a short write is never the end.
bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    count -= static_cast<size_t>(written);
  }
  return true;
}

constexpr int64_t kUnixEpochTicks = 116444736000000000;  // 1970-01-01 in FILETIME ticks

timespec ToTimespec(FileTime time) {
  if (time == 0)
    return timespec{0, UTIME_OMIT};
  const int64_t ticks = static_cast<int64_t>(time) - kUnixEpochTicks;
  int64_t seconds = ticks / 10000000;
  int64_t rest = ticks % 10000000;
  if (rest < 0) {  // before 1970: keep the nanoseconds positive
    rest += 10000000;
    --seconds;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

using posix::Fd;

// Copies content, permission bits and times of an open source to a new or truncated
// destination. Set-user and set-group bits are not copied, as cp(1) does not.
bool CopyOpenFile(int source, const struct stat& source_info, const std::string& destination,
                  int extra_flags) {
  UniqueHandle out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | extra_flags,
                          source_info.st_mode & 0777));
  if (!out.IsValid())
    return false;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t count = RetryRead(source, buffer.data(), buffer.size());
    if (count < 0)
      return false;
    if (count == 0)
      break;
    if (!WriteAll(Fd(out), buffer.data(), static_cast<size_t>(count)))
      return false;
  }
  // An existing destination keeps its mode from open(2); a copy takes the source's.
  if (::fchmod(Fd(out), source_info.st_mode & 0777) != 0)
    return false;
  const timespec times[2] = {source_info.st_atim, source_info.st_mtim};
  ::futimens(Fd(out), times);
  // Closed by hand: a failing close can be the first sign of a write that did not land.
  return ::close(static_cast<int>(out.Release())) == 0;
}

bool CopyNewFileAcrossVolumes(const std::string& source, const std::string& destination) {
  const UniqueHandle in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!in.IsValid() || ::fstat(Fd(in), &info) != 0)
    return false;
  if (!S_ISREG(info.st_mode)) {
    errno = EXDEV;  // folders do not move between volumes
    return false;
  }
  // O_EXCL: a destination that appeared meanwhile is never replaced.
  if (!CopyOpenFile(Fd(in), info, destination, O_EXCL)) {
    const int error = errno;
    if (error != EEXIST)
      ::unlink(destination.c_str());
    errno = error;
    return false;
  }
  if (::unlink(source.c_str()) != 0) {
    const int error = errno;
    ::unlink(destination.c_str());  // the source is still whole: undo the copy
    errno = error;
    return false;
  }
  return true;
}

bool RemoveEntryAt(int parent, const char* name);

bool RemoveFolderContentAt(UniqueHandle folder_fd) {
  const posix::UniqueFolder folder(::fdopendir(Fd(folder_fd)));
  if (folder == nullptr)
    return false;
  (void)folder_fd.Release();  // the folder stream closes it now
  bool all_removed = true;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..")
      names.emplace_back(name);
  }
  for (const std::string& name : names) {
    all_removed = RemoveEntryAt(::dirfd(folder.get()), name.c_str()) && all_removed;
  }
  return all_removed;
}

// Links are removed themselves, never followed.
bool RemoveEntryAt(int parent, const char* name) {
  struct stat info {};
  if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (!S_ISDIR(info.st_mode))
    return ::unlinkat(parent, name, 0) == 0;
  UniqueHandle folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsValid())
    return false;
  const bool content_removed = RemoveFolderContentAt(std::move(folder));
  return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && content_removed;
}

bool IsHiddenName(const std::string& path) {
  std::string_view name = path;
  while (!name.empty() && name.back() == '/')
    name.remove_suffix(1);
  const size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  return name.size() > 1 && name[0] == '.' && name != "..";
}

// Such a path cannot be removed itself, and emptying it first would delete far too much.
bool IsRootOrDotName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
  if (name == "." || name == "..")
    return true;
  struct stat info {};
  struct stat root {};
  return ::stat(path.c_str(), &info) == 0 && ::stat("/", &root) == 0 &&
         info.st_dev == root.st_dev && info.st_ino == root.st_ino;
}

}  // namespace

File File::Open(const std::string& path, uint32_t desired_access, uint32_t creation_disposition,
                uint32_t flags_and_attributes) {
  File file;
  bool valid = false;
  const int flags = OpenFlags(desired_access, creation_disposition, valid);
  if (!valid) {
    errno = EINVAL;
    return file;
  }
  const mode_t mode = (flags_and_attributes & kFileAttributeReadOnly) != 0 ? 0444 : 0666;
  const int link_flags = (flags_and_attributes & kFileFlagOpenReparsePoint) != 0 ? O_NOFOLLOW : 0;
  const int sync_flags = (flags_and_attributes & kFileFlagWriteThrough) != 0 ? O_DSYNC : 0;
  UniqueHandle fd(::open(SystemPath(path).c_str(), flags | link_flags | sync_flags, mode));
  if (!fd.IsValid())
    return file;
  struct stat info {};
  if (::fstat(Fd(fd), &info) != 0)
    return file;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return file;
  }
  if ((flags_and_attributes & kFileFlagSequentialScan) != 0) {
    ::posix_fadvise(Fd(fd), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  file.handle_ = std::move(fd);
  return file;
}

bool File::IsOpen() const {
  return handle_.IsValid();
}

bool File::Read(void* buffer, uint32_t count, uint32_t& bytes_read) {
  bytes_read = 0;
  if (!IsOpen()) {
    errno = EBADF;
    return false;
  }
  const ssize_t result = RetryRead(Fd(handle_), buffer, count);
  if (result < 0)
    return false;
  bytes_read = static_cast<uint32_t>(result);
  return true;
}

bool File::Write(const void* buffer, uint32_t count, uint32_t& bytes_written) {
  bytes_written = 0;
  if (!IsOpen()) {
    errno = EBADF;
    return false;
  }
  ssize_t result;
  do {
    result = ::write(Fd(handle_), buffer, count);
  } while (result < 0 && errno == EINTR);
  if (result < 0)
    return false;
  bytes_written = static_cast<uint32_t>(result);
  return true;
}

namespace {

// The pieces' vectors, as many as one call takes and with at most 2 GiB in all: a call may
// always do less than it was given.
template <typename Piece>
size_t Vectors(std::span<const Piece> pieces, iovec (&vectors)[kMaxFilePieces]) {
  size_t count = 0;
  size_t total = 0;
  for (const Piece& piece : pieces) {
    if (count == std::size(vectors) || piece.size() > (size_t{1} << 31) - total)
      break;
    vectors[count++] = {const_cast<uint8_t*>(piece.data()), piece.size()};
    total += piece.size();
  }
  return count;
}

// One readv or writev of the pieces on `fd`, tried again when a signal cut it short.
template <typename Piece>
bool TransferPieces(int fd, std::span<const Piece> pieces, ssize_t (*call)(int, const iovec*, int),
                    uint32_t& bytes_done) {
  bytes_done = 0;
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  iovec vectors[kMaxFilePieces];
  const size_t count = Vectors(pieces, vectors);
  ssize_t result;
  do {
    result = call(fd, vectors, static_cast<int>(count));
  } while (result < 0 && errno == EINTR);
  if (result < 0)
    return false;
  bytes_done = static_cast<uint32_t>(result);
  return true;
}

}  // namespace

bool File::ReadScatter(std::span<const std::span<uint8_t>> pieces, uint32_t& bytes_read) {
  return TransferPieces(IsOpen() ? Fd(handle_) : -1, pieces, ::readv, bytes_read);
}

bool File::WriteGather(std::span<const std::span<const uint8_t>> pieces, uint32_t& bytes_written) {
  return TransferPieces(IsOpen() ? Fd(handle_) : -1, pieces, ::writev, bytes_written);
}

std::optional<uint64_t> File::Size() const {
  struct stat info {};
  if (!IsOpen() || ::fstat(Fd(handle_), &info) != 0)
    return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool File::SetTimes(FileTime creation, FileTime last_access, FileTime last_write) {
  if (!IsOpen())
    return false;
  const timespec times[2] = {ToTimespec(last_access), ToTimespec(last_write)};
  return ::futimens(Fd(handle_), times) == 0;
}

void File::Close() {
  handle_.Reset();
}

PathKind LookUpPath(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(SystemPath(path).c_str(), &info) != 0)
    return PathKind::kMissing;
  return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kFile;
}

MakeDirectoryResult MakeDirectory(const std::string& path) {
  if (::mkdir(SystemPath(path).c_str(), 0777) == 0)
    return MakeDirectoryResult::kCreated;
  return errno == EEXIST ? MakeDirectoryResult::kAlreadyExists : MakeDirectoryResult::kFailed;
}

bool CopyFileReplacing(const std::string& source, const std::string& destination) {
  const UniqueHandle in(::open(SystemPath(source).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!in.IsValid() || ::fstat(Fd(in), &info) != 0)
    return false;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  const std::string target = SystemPath(destination);
  struct stat target_info {};
  if (::stat(target.c_str(), &target_info) == 0 && target_info.st_dev == info.st_dev &&
      target_info.st_ino == info.st_ino) {
    errno = EINVAL;  // truncating the destination would destroy the source
    return false;
  }
  return CopyOpenFile(Fd(in), info, target, O_TRUNC);
}

bool RenameFileNoReplace(const std::string& source, const std::string& destination) {
  const std::string from = SystemPath(source);
  const std::string to = SystemPath(destination);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without RENAME_NOREPLACE: a hard link never replaces either, and between
    // the link and the unlink the file is whole under both names.
    if (::link(from.c_str(), to.c_str()) == 0)
      return ::unlink(from.c_str()) == 0;
  }
  return false;
}

bool MoveFileNoReplace(const std::string& source, const std::string& destination) {
  if (RenameFileNoReplace(source, destination))
    return true;
  if (errno != EXDEV)
    return false;
  const std::string from = SystemPath(source);
  const std::string to = SystemPath(destination);
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return CopyNewFileAcrossVolumes(from, to);
}

bool RemoveFile(const std::string& path) {
  return ::unlink(SystemPath(path).c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
  std::string target = SystemPath(path);
  while (target.size() > 1 && target.back() == '/')
    target.pop_back();
  if (target.empty() || IsRootOrDotName(target)) {
    errno = EINVAL;
    return false;
  }
  return RemoveEntryAt(AT_FDCWD, target.c_str());
}

uint32_t ReadAttributes(const std::string& path) {
  const std::string target = SystemPath(path);
  struct stat info {};
  if (target.empty() || ::stat(target.c_str(), &info) != 0)
    return kInvalidFileAttributes;
  uint32_t attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kFileAttributeDirectory;
  } else {
    attributes |= kFileAttributeArchive;  // what Windows shows for a file written by a program
    if ((info.st_mode & 0222) == 0)
      attributes |= kFileAttributeReadOnly;
  }
  if (IsHiddenName(target))
    attributes |= kFileAttributeHidden;
  return attributes;
}

bool WriteAttributes(const std::string& path, uint32_t attributes) {
  const std::string target = SystemPath(path);
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0)
    return false;
  if (S_ISDIR(info.st_mode))
    return true;
  const mode_t mode = info.st_mode & 07777;
  const bool read_only = (attributes & kFileAttributeReadOnly) != 0;
  mode_t wanted = mode;
  if (read_only) {
    wanted = mode & ~mode_t{0222};
  } else if ((mode & 0222) == 0) {
    wanted = mode | S_IWUSR;
  }
  return wanted == mode || ::chmod(target.c_str(), wanted) == 0;
}

namespace {

// An ELF image or a script with an interpreter line.
bool StartsLikeAProgram(const std::string& system_path) {
  const UniqueHandle fd(::open(system_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.IsValid())
    return false;
  char start[4] = {};
  const ssize_t count = ::read(Fd(fd), start, sizeof start);
  if (count >= 2 && start[0] == '#' && start[1] == '!')
    return true;
  return count == 4 && std::memcmp(start,
                                   "\x7f"
                                   "ELF",
                                   4) == 0;
}

}  // namespace

bool CopyFolderSecurity(const std::string& folder, const std::string& file) {
  struct stat folder_info {};
  struct stat file_info {};
  const std::string target = SystemPath(file);
  if (::stat(SystemPath(folder).c_str(), &folder_info) != 0)
    return false;
  if (::lstat(target.c_str(), &file_info) != 0 || !S_ISREG(file_info.st_mode))
    return false;
  // Only root may give a file away; anyone may give it one of their own groups.
  if (::lchown(target.c_str(), folder_info.st_uid, folder_info.st_gid) != 0) {
    ::lchown(target.c_str(), static_cast<uid_t>(-1), folder_info.st_gid);
  }
  mode_t mode = folder_info.st_mode & 0666;
  // Execute where the class can still read; a read-only file stays read-only. A download
  // carries no mode, so a program is known by how it starts.
  const mode_t executable = StartsLikeAProgram(target) ? 0111 : file_info.st_mode & 0111;
  mode |= executable & ((folder_info.st_mode & 0444) >> 2);
  if ((file_info.st_mode & 0222) == 0)
    mode &= ~mode_t{0222};
  // A folder its owner keeps read-only does not make the owner's files read-only: the next
  // update could not replace them.
  else if ((folder_info.st_mode & 0200) == 0)
    mode |= file_info.st_mode & 0200;
  return ::chmod(target.c_str(), mode) == 0;
}

bool MakeProgramExecutable(const std::string& file, bool marked) {
  const std::string target = SystemPath(file);
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (!marked && !StartsLikeAProgram(target))
    return true;
  const mode_t mode = info.st_mode & 07777;
  const mode_t wanted = mode | ((mode & 0444) >> 2);
  return wanted == mode || ::chmod(target.c_str(), wanted) == 0;
}

uint32_t LastErrorCode() {
  return static_cast<uint32_t>(errno);
}

}  // namespace platform
