#pragma once

// Puts the downloaded files of the file list in place: each client copy is kept as a backup in
// the download folder until the whole list is done, archives are extracted into the folder of
// their local path, files that ask for it register themselves, and the hidden and read-only
// flags are set. Every change goes through a client file manager, so that the permission
// manager can make it for a user without the rights.

#include <string>
#include <vector>

#include "items/file_entry.h"

namespace clientlog {
class ClientLog;
}
namespace PermissionManager {
class FileManagerFactory;
}

namespace items {

struct InstallationServices {
  clientlog::ClientLog& log;
  PermissionManager::FileManagerFactory& file_managers;
};

// Installs the entries in list order and removes the download folder at the end. False at the
// first entry that cannot be backed up, placed, extracted or registered: the entries before it
// stay installed, and the download folder keeps the downloads and the backups made so far.
[[nodiscard]] bool InstallFiles(const std::vector<FileEntry>& files,
                                const std::string& download_folder, InstallationServices services);

// Extracts `archive` into `folder`, logging the outcome.
[[nodiscard]] bool UnzipFile(const std::string& archive, const std::string& folder,
                             InstallationServices services);

// Has the library at `path` register itself, logging the outcome.
[[nodiscard]] bool RegisterFile(const std::string& path, InstallationServices services);

}  // namespace items
