#pragma once

// Files and folders. Paths are Windows paths on Windows; on Linux "/" separates and "\" is
// taken as a separator too (it is turned into "/" before any system call), so an update
// description written for Windows works unchanged.
//
// The constants are the Win32 values: callers of the file manager pass them on every target.
// Names avoid the Win32 function names, which <windows.h> turns into macros.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/unique_handle.h"

namespace platform {

inline constexpr uint32_t kGenericRead = 0x80000000u;
inline constexpr uint32_t kGenericWrite = 0x40000000u;
// Writing without kGenericWrite: every write lands at the current end of the file, also when
// another process appends meanwhile (FILE_APPEND_DATA; O_APPEND on Linux).
inline constexpr uint32_t kFileAppendData = 0x4u;

inline constexpr uint32_t kCreateNew = 1;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kTruncateExisting = 5;

inline constexpr uint32_t kFileFlagSequentialScan = 0x08000000u;
// Every write reaches the disk before it returns (O_DSYNC on Linux).
inline constexpr uint32_t kFileFlagWriteThrough = 0x80000000u;
// A symbolic link is opened itself, never followed to its target (O_NOFOLLOW on Linux, where
// opening a link then fails).
inline constexpr uint32_t kFileFlagOpenReparsePoint = 0x00200000u;

inline constexpr uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr uint32_t kFileAttributeHidden = 0x2;
inline constexpr uint32_t kFileAttributeSystem = 0x4;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeArchive = 0x20;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

// FILETIME on both targets: 100-ns ticks since 1601-01-01 UTC.
using FileTime = uint64_t;

// The most pieces File::ReadScatter and File::WriteGather take in one call.
inline constexpr size_t kMaxFilePieces = 64;

// An open file. Move-only; closes on destruction.
class File {
 public:
  File() = default;

  // Opens as CreateFileW does, with sharing for reading and writing. A folder does not open. A
  // failed open gives a closed File and leaves the system error code for LastErrorCode().
  [[nodiscard]] static File Open(const std::string& path, uint32_t desired_access,
                                 uint32_t creation_disposition, uint32_t flags_and_attributes);

  [[nodiscard]] bool IsOpen() const;
  // One system read of up to `count` bytes; false on failure.
  [[nodiscard]] bool Read(void* buffer, uint32_t count, uint32_t& bytes_read);
  // One system write; false on failure. `bytes_written` may be short of `count`.
  [[nodiscard]] bool Write(const void* buffer, uint32_t count, uint32_t& bytes_written);
  // Fills the pieces in order as one read would: one system read on Linux (readv), one per piece
  // on Windows until one comes short. `bytes_read` may be short of them all; pieces beyond the
  // first kMaxFilePieces, or beyond 2 GiB in all, are left alone.
  [[nodiscard]] bool ReadScatter(std::span<const std::span<uint8_t>> pieces, uint32_t& bytes_read);
  // Writes the pieces in order as one write would: one system write on Linux (writev), one per
  // piece on Windows until one comes short. `bytes_written` may be short of them all; the same
  // limits.
  [[nodiscard]] bool WriteGather(std::span<const std::span<const uint8_t>> pieces,
                                 uint32_t& bytes_written);
  [[nodiscard]] std::optional<uint64_t> Size() const;
  // Sets creation, last-access and last-write times; a time of 0 leaves that time as it is.
  // Linux keeps no creation time.
  bool SetTimes(FileTime creation, FileTime last_access, FileTime last_write);
  void Close();

 private:
  UniqueHandle handle_;
};

enum class PathKind { kMissing, kFile, kDirectory };

// What a path names, as FindFirstFileW sees it.
[[nodiscard]] PathKind LookUpPath(const std::string& path);

enum class MakeDirectoryResult { kCreated, kAlreadyExists, kFailed };

// Creates one folder (its parent must exist).
[[nodiscard]] MakeDirectoryResult MakeDirectory(const std::string& path);

// Copies a file with its attributes and last-write time, replacing an existing destination.
// Fails when both paths name the same file.
[[nodiscard]] bool CopyFileReplacing(const std::string& source, const std::string& destination);
// Moves or renames a file or folder; fails when the destination exists. A file moves to another
// volume by copy and delete, a folder does not.
[[nodiscard]] bool MoveFileNoReplace(const std::string& source, const std::string& destination);
// Renames a file within its volume in one step of the file system, so that at every moment the
// whole file is under one of the two names; never copies. Fails when the destination exists and
// when the two paths are on different volumes.
[[nodiscard]] bool RenameFileNoReplace(const std::string& source, const std::string& destination);
[[nodiscard]] bool RemoveFile(const std::string& path);
// Removes a file, or a folder with everything in it, without asking and without following
// links. True when everything was removed.
bool RemoveTree(const std::string& path);

// Attribute bits as GetFileAttributesW gives them; kInvalidFileAttributes when missing.
// Linux maps directory, read-only (no write bit) and hidden (name starts with ".").
[[nodiscard]] uint32_t ReadAttributes(const std::string& path);
// Linux honours read-only for files (clears all write bits, or gives the owner write access
// back); the other bits are accepted and ignored.
[[nodiscard]] bool WriteAttributes(const std::string& path, uint32_t attributes);

// Gives `file` the access rules of `folder`: its DACL on Windows. On Linux the file takes the
// folder's owner and group (as far as the process may give them) and the folder's read and write
// bits for owner, group and others; it keeps its execute bits where it stays readable (and gets
// them there when it starts like a program: ELF or "#!"), a read-only file stays read-only, and
// in a folder without its owner's write bit the file keeps its owner's write bit. False when the
// folder's rules cannot be read or the file's cannot be written.
bool CopyFolderSecurity(const std::string& folder, const std::string& file);

// Linux: gives the file the execute bits of the classes that may read it when `marked` (an
// archive recorded them) or when it starts like a program (ELF or "#!"). Windows keeps no such
// bit: true without a change. False when the file's mode cannot be read or written.
bool MakeProgramExecutable(const std::string& file, bool marked);

// The calling thread's last system error code: GetLastError on Windows, errno on Linux.
[[nodiscard]] uint32_t LastErrorCode();

}  // namespace platform
