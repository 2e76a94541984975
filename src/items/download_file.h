#pragma once

// The file list: the files an update fetches and installs, decided file by file while the
// section is read, so that the list holds only what must be fetched, in download order.

#include <cstdint>
#include <string>
#include <vector>

#include "items/directory_walk.h"
#include "items/download_base.h"
#include "items/file_entry.h"
#include "items/file_rules.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/system_info.h"

namespace items {

class ItemNodeList;

class DownloadFile : public DownloadBase {
 public:
  DownloadFile(platform::SystemInfo& system_info, clientlog::ClientLog& log,
               PermissionManager::FileManagerFactory& file_managers,
               DirTagTranslator translate_tag);
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "FileList"; }
  // `context` is the folder of the enclosing Directory elements. False only when a directory
  // tag cannot be translated; the files listed before that stay.
  bool ReadNode(const xml::Node& element, const std::string& context) override;
  // Puts the downloaded files in place (InstallFiles); `context` is not used.
  bool Apply(const std::string& context) override;

  // Where fetched files are kept as "UpdateFile<n>"; set before the section is read.
  void SetDownloadFolder(const std::string& folder) { download_folder_ = folder; }
  [[nodiscard]] const std::string& DownloadFolder() const { return download_folder_; }

  [[nodiscard]] const std::vector<FileEntry>& Files() const { return files_; }
  // The bytes still to fetch: the sizes of the listed files not already downloaded.
  [[nodiscard]] uint32_t TotalBytes() const { return total_bytes_; }

 private:
  void ReadFile(ItemNodeList& files, const std::string& folder);

  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  PermissionManager::FileManagerFactory& file_managers_;
  DirTagTranslator translate_tag_;
  FileRules rules_;
  std::string download_folder_;
  std::vector<FileEntry> files_;
  uint32_t total_bytes_ = 0;
};

}  // namespace items
