#pragma once

// The downloader for "file:" servers: the document and the update files lie in a folder the
// client reaches by path, a network share or a local folder, with the rights of the account the
// client runs under (no login of its own).

#include <cstdint>
#include <optional>
#include <string>

#include "permission_manager/standard_file_management.h"
#include "platform/file_times.h"
#include "transport/file_downloader.h"

namespace transport {

inline constexpr char kFileErrorText[] = "File error occured";

class NetworkFileDownloader : public IFileDownloader {
 public:
  NetworkFileDownloader(const ServerPair& servers, DownloaderServices services);

  // Loads the document anew on every call.
  std::optional<xml::Document> LoadDocument() override;
  // Read anew on every call, through the file manager; the open file is closed after.
  std::optional<std::string> LoadDocumentBytes() override;
  std::optional<std::string> LoadSignatureBytes() override;
  // "/" becomes "\", doubled "\" collapse, and the path is put below the files source.
  bool OpenDownloadFile(const std::string& relative_path) override;
  // Stops at the size the file had when it was opened.
  uint32_t ReadDownloadFile(void* buffer, uint32_t size) override;
  bool CloseDownloadFile() override;
  // Paths are used as they are.
  std::string CanonicalizeUrl(const std::string& location) override { return location; }
  std::string GetConfigSource() override;
  std::string GetFilesSource() override;
  // Logs the system's text of the last failure; returns kFileErrorText.
  std::string GetErrorText() override;
  bool GetFileTimes(platform::FileTime& creation, platform::FileTime& last_access,
                    platform::FileTime& last_write) override;
  // Low 32 bits of the size at opening; 0 without an open file.
  int64_t GetFileSize() override;
  // Opens the document for reading; it stays open until the next open or close.
  bool Connect() override;
  // A path needs no network check.
  bool IsInternetAvailable() override { return true; }

 private:
  bool OpenForReading(const std::string& path);
  // At most `limit` bytes of the file at `path`.
  [[nodiscard]] std::optional<std::string> ReadWhole(const std::string& path, size_t limit);

  // Never the permission manager's pipe: reading needs no rights beyond the user's own.
  PermissionManager::StandardFileManagement file_manager_;
  bool file_open_ = false;
  std::optional<platform::FileFacts> open_file_facts_;  // as the file was at opening
  uint64_t read_position_ = 0;
  uint32_t last_error_ = 0;
};

// A relative update file path in the share's form: "\" separated, no doubled "\", one leading
// "\" unless empty.
[[nodiscard]] std::string ShareRelativePath(const std::string& relative_path);

}  // namespace transport
