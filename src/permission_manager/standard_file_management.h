#pragma once

// The file manager that acts directly, with the rights of the user who runs the client. Used
// when no permission manager answers, and directly by callers that never need one.

#include <cstdint>
#include <string>

#include "permission_manager/client_file_manager.h"
#include "platform/file_system.h"

namespace PermissionManager {

// The longest path DeleteDirectoryTree passes on, in UTF-16 units: the shell's one-entry list
// of 260 units holds it with its two terminators.
inline constexpr size_t kMaxDeleteTreePathUnits = 258;

class StandardFileManagement : public IClientFileManager {
 public:
  StandardFileManagement() = default;
  ~StandardFileManagement() override = default;
  StandardFileManagement(const StandardFileManagement&) = delete;
  StandardFileManagement& operator=(const StandardFileManagement&) = delete;

  bool OpenFile(const std::string& path, uint32_t desired_access, uint32_t creation_disposition,
                uint32_t flags_and_attributes) override;
  bool WriteFile(const void* buffer, uint32_t count) override;
  // Reads stop at the size the file had when it was opened.
  uint32_t ReadFile(void* buffer, uint32_t count) override;
  // One writev (readv) for as many of the pieces as it takes; what it leaves goes on as the
  // pieces would have one at a time.
  void WriteFiles(std::span<const std::span<const uint8_t>> pieces, bool* results) override;
  void ReadFiles(std::span<const std::span<uint8_t>> buffers, uint32_t* counts) override;
  bool CloseFile() override;
  // Creates each missing folder of the path in turn; a drive or file system root is never
  // created.
  bool CreateDirectoryPath(const std::string& path) override;
  bool CopyFile(const std::string& source, const std::string& destination) override;
  bool MoveFile(const std::string& source, const std::string& destination) override;
  bool RenameFile(const std::string& source, const std::string& destination) override;
  [[nodiscard]] bool RenamesInOneStep() const override { return true; }
  bool DeleteFile(const std::string& path) override;
  // Fails, deleting nothing, for a path longer than kMaxDeleteTreePathUnits; otherwise true
  // whatever the deletion achieved.
  bool DeleteDirectoryTree(const std::string& path) override;
  uint32_t GetFileAttributes(const std::string& path) override;
  bool SetFileAttributes(const std::string& path, uint32_t attributes) override;
  void SetFileTime(platform::FileTime creation, platform::FileTime last_access,
                   platform::FileTime last_write) override;
  bool WriteRegistryValue(const std::string& key_path, const std::string& value_name,
                          const std::string& action) override;
  std::string ReadRegistryValue(const std::string& value_path, const std::string& type) override;
  bool RegisterServer(const std::string& library_path) override;
  // Opens the archive, makes the folder with CreateDirectoryPath and extracts every entry into
  // it (archive::ZipExtractor); the entries written before a failing one stay.
  int32_t Unzip(const std::string& archive_path, const std::string& folder) override;

 private:
  // Makes the folder that will hold `path` when it is not there yet.
  bool EnsureParentDirectory(const std::string& path);

  // 64-bit so that files over 4 GiB are read whole.
  uint64_t read_position_ = 0;
  uint64_t file_size_ = 0;  // taken at opening; 0 when it could not be read
  platform::File file_;
  std::string file_path_;
};

}  // namespace PermissionManager
