#pragma once

// Puts the downloaded files of the file list in place: each client copy is kept as a backup in
// the download folder until the whole list is done, archives are extracted into the folder of
// their local path, files that ask for it register themselves, and the hidden and read-only
// flags are set. Every change goes through a client file manager, so that the permission
// manager can make it for a user without the rights.
//
// An installation never leaves the application half updated: one that fails is undone at once,
// and one that was stopped (the process killed) is undone by the next run from the journal it
// keeps in the download folder (install_journal.h).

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

// Installs the entries in list order and removes the download folder at the end. At the first
// entry that cannot be backed up, placed, extracted or registered (or whose change cannot be
// written to the journal first), what the run changed is undone in reverse order: the client's
// copies are put back from their backups and the files it added are removed. False then; the
// download folder keeps the downloads not placed, and, when something could not be put back, its
// backup and the journal, so that the next run tries again. Files extracted from an archive and
// registrations already made are not undone.
[[nodiscard]] bool InstallFiles(const std::vector<FileEntry>& files,
                                const std::string& download_folder, InstallationServices services);

// Undoes what an installation that was stopped part-way left behind, as the journal in the
// download folder tells, and removes the journal; for an installation that had completed, only
// the folder is removed. Without a journal nothing happens and nothing is logged. False when the
// journal cannot be read or a file cannot be put back (the journal then stays for the next run).
// The caller holds the instance mutex, so that no installation is running meanwhile.
bool RepairInstallation(const std::string& download_folder, InstallationServices services);

// Extracts `archive` into `folder`, logging the outcome.
[[nodiscard]] bool UnzipFile(const std::string& archive, const std::string& folder,
                             InstallationServices services);

// Has the library at `path` register itself, logging the outcome.
[[nodiscard]] bool RegisterFile(const std::string& path, InstallationServices services);

}  // namespace items
