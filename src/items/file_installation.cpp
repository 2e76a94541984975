#include "items/file_installation.h"

#include <memory>

#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/file_system.h"
#include "support/path_split.h"

namespace items {
namespace {

using Manager = PermissionManager::IClientFileManager;

// Keeps the client's copy at `backup`; a copy stays in place when the file cannot be moved
// (in use), and the new one then overwrites it.
bool BackUp(Manager& files, const std::string& destination, const std::string& backup,
            clientlog::ClientLog& log) {
  if (files.MoveFile(destination, backup))
    return true;
  log.LogLine("Copy to backup");
  if (files.CopyFile(destination, backup))
    return true;
  log.LogTextNumber("Error moving file", destination, files.GetFileAttributes(destination));
  log.LogPair("Backup location", backup);
  log.LogBlankLine();
  return false;
}

bool PutInPlace(Manager& files, const std::string& downloaded, const std::string& destination,
                clientlog::ClientLog& log) {
  if (files.MoveFile(downloaded, destination))
    return true;
  log.LogLine("Copy to destination");
  if (files.CopyFile(downloaded, destination))
    return true;
  log.LogPair("Error moving file", downloaded);
  log.LogPair("File destination", destination);
  log.LogBlankLine();
  return false;
}

bool InstallFile(Manager& files, const FileEntry& entry, const std::string& download_folder,
                 InstallationServices services) {
  const std::string& destination = entry.local_path;
  const std::string downloaded = download_folder + "\\" + entry.temporary_name;
  const std::string backup = downloaded + ".bak";
  const bool exists = files.GetFileAttributes(destination) != platform::kInvalidFileAttributes;
  // A backup left by an earlier, failed run would make the move below fail.
  (void)files.DeleteFile(backup);
  if (exists && !BackUp(files, destination, backup, services.log))
    return false;
  if (entry.unzip) {
    const support::SplitPathParts parts = support::SplitPath(destination);
    if (!UnzipFile(downloaded, parts.drive + parts.directory, services))
      return false;
    // Nothing stays under the archive's own name.
    (void)files.DeleteFile(destination);
  } else {
    if (!PutInPlace(files, downloaded, destination, services.log))
      return false;
    if (entry.register_server && !RegisterFile(destination, services))
      return false;
  }
  if (entry.hidden || entry.read_only) {
    (void)files.SetFileAttributes(destination,
                                  (entry.hidden ? platform::kFileAttributeHidden : 0) |
                                      (entry.read_only ? platform::kFileAttributeReadOnly : 0));
  }
  return true;
}

}  // namespace

bool InstallFiles(const std::vector<FileEntry>& files, const std::string& download_folder,
                  InstallationServices services) {
  services.log.LogLine("Moving files to directories");
  // Deleting the manager on every way out closes what it holds.
  const std::unique_ptr<Manager> manager = services.file_managers.GetFileManager();
  for (const FileEntry& entry : files) {
    if (!entry.download_needed)
      continue;
    if (!InstallFile(*manager, entry, download_folder, services))
      return false;
  }
  // The backups go with the folder.
  manager->DeleteDirectoryTree(download_folder);
  return true;
}

bool UnzipFile(const std::string& archive, const std::string& folder,
               InstallationServices services) {
  const int32_t count = services.file_managers.GetFileManager()->Unzip(archive, folder);
  if (count == PermissionManager::kUnzipCannotOpen) {
    services.log.LogPair("Unable to open zip file", archive);
    return false;
  }
  if (count == PermissionManager::kUnzipFailed) {
    services.log.LogPair("Unable to extract zip files", archive);
    return false;
  }
  services.log.LogLine("Unzipped " + std::to_string(count) + " file" + (count == 1 ? "" : "(s)"));
  return true;
}

bool RegisterFile(const std::string& path, InstallationServices services) {
  if (services.file_managers.GetFileManager()->RegisterServer(path)) {
    services.log.LogPair("A file was successfully registered", path);
    return true;
  }
  services.log.LogPair("Unable to register", path);
  return false;
}

}  // namespace items
