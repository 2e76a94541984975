#pragma once

// Every file and registry change an update makes goes through this interface, so that the
// permission manager can carry it out for a user without administrator rights. One object holds
// at most one open file; it is used by one thread at a time and deleted by whoever obtained it.

#include <cstdint>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace PermissionManager {

class IClientFileManager {
 public:
  // Closes the open file, if any.
  virtual ~IClientFileManager() = default;

  // Opens `path` as CreateFileW does (Win32 access, disposition and flag values). Closes a file
  // that is already open first; for writing, makes the folder that will hold the file.
  [[nodiscard]] virtual bool OpenFile(const std::string& path, uint32_t desired_access,
                                      uint32_t creation_disposition,
                                      uint32_t flags_and_attributes) = 0;
  // True when all `count` bytes were written; a count of 0 succeeds without a file.
  [[nodiscard]] virtual bool WriteFile(const void* buffer, uint32_t count) = 0;
  // Bytes read; 0 at the end of the file, on failure or without a file.
  [[nodiscard]] virtual uint32_t ReadFile(void* buffer, uint32_t count) = 0;
  // WriteFile for each piece in turn, its result in results[i]. A manager may write them with
  // fewer system calls, as long as every piece gets the result it would have had alone.
  virtual void WriteFiles(std::span<const std::span<const uint8_t>> pieces, bool* results) {
    for (size_t i = 0; i < pieces.size(); ++i)
      results[i] = WriteFile(pieces[i].data(), static_cast<uint32_t>(pieces[i].size()));
  }
  // ReadFile for each buffer in turn, its count in counts[i]; the same freedom.
  virtual void ReadFiles(std::span<const std::span<uint8_t>> buffers, uint32_t* counts) {
    for (size_t i = 0; i < buffers.size(); ++i)
      counts[i] = ReadFile(buffers[i].data(), static_cast<uint32_t>(buffers[i].size()));
  }
  // True when a file was open.
  virtual bool CloseFile() = 0;
  [[nodiscard]] virtual bool CreateDirectoryPath(const std::string& path) = 0;
  // Replaces an existing destination; the copy gets its folder's access rules.
  [[nodiscard]] virtual bool CopyFile(const std::string& source,
                                      const std::string& destination) = 0;
  // Fails when the destination exists; the moved file gets its folder's access rules.
  [[nodiscard]] virtual bool MoveFile(const std::string& source,
                                      const std::string& destination) = 0;
  // Renames a file within its volume in one step of the file system, never by a copy, so that
  // at every moment the whole file is under one of its two names. Fails when the destination
  // exists, across volumes, and always where RenamesInOneStep is false. Unlike MoveFile, the
  // file keeps its own access rules.
  [[nodiscard]] virtual bool RenameFile(const std::string& source, const std::string& destination) {
    (void)source;
    (void)destination;
    return false;
  }
  // Whether RenameFile is offered; the permission manager's requests have no such step.
  [[nodiscard]] virtual bool RenamesInOneStep() const { return false; }
  [[nodiscard]] virtual bool DeleteFile(const std::string& path) = 0;
  // Removes a file or a folder with its content; true unless the path is too long to pass on.
  virtual bool DeleteDirectoryTree(const std::string& path) = 0;
  // platform::kInvalidFileAttributes when the path does not exist.
  [[nodiscard]] virtual uint32_t GetFileAttributes(const std::string& path) = 0;
  [[nodiscard]] virtual bool SetFileAttributes(const std::string& path, uint32_t attributes) = 0;
  // Sets the times of the open file; nothing without one.
  virtual void SetFileTime(platform::FileTime creation, platform::FileTime last_access,
                           platform::FileTime last_write) = 0;
  // The registry action language of the Registry section (Create, Remove, Delete, Add ...).
  [[nodiscard]] virtual bool WriteRegistryValue(const std::string& key_path,
                                                const std::string& value_name,
                                                const std::string& action) = 0;
  // The value at "HIVE\key\name" read as "REG_SZ..." or "REG_DWORD..."; empty when unreadable.
  [[nodiscard]] virtual std::string ReadRegistryValue(const std::string& value_path,
                                                      const std::string& type) = 0;
  // True when the library has a "DllRegisterServer" entry, which was called.
  [[nodiscard]] virtual bool RegisterServer(const std::string& library_path) = 0;
  // Extracts the zip archive into `folder`: the number of entries in the archive, or
  // kUnzipCannotOpen / kUnzipFailed.
  [[nodiscard]] virtual int32_t Unzip(const std::string& archive_path,
                                      const std::string& folder) = 0;
};

// The archive or the target folder cannot be opened.
inline constexpr int32_t kUnzipCannotOpen = -1;
// An entry could not be extracted.
inline constexpr int32_t kUnzipFailed = -2;

}  // namespace PermissionManager
