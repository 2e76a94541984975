#include "items/file_installation.h"

#include <memory>
#include <optional>

#include "items/install_journal.h"
#include "log/client_log.h"
#include "log/system_error_text.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/path_split.h"

namespace items {
namespace {

using Manager = PermissionManager::IClientFileManager;

constexpr char kAllPutBack[] = "The files replaced so far were put back";
constexpr char kNotAllPutBack[] =
    "Not every file could be put back; the download folder keeps the backups of those that were "
    "not";
constexpr uint32_t kComparePiece = 64 * 1024;

std::string JournalPath(const std::string& download_folder) {
  return download_folder + platform::PreferredSeparator() + kJournalName;
}

// The system's reasons of a move and the copy tried after it, each with its step.
void LogMoveAndCopyReasons(clientlog::ClientLog& log, uint32_t move_error, uint32_t copy_error) {
  log.LogPair("Move failed", clientlog::SystemErrorText(move_error));
  log.LogPair("Copy failed", clientlog::SystemErrorText(copy_error));
}

bool Exists(Manager& files, const std::string& path) {
  return files.GetFileAttributes(path) != platform::kInvalidFileAttributes;
}

// Byte by byte: a copy that failed before it wrote anything left the client's file as it was.
bool SameContent(PermissionManager::FileManagerFactory& file_managers, const std::string& first,
                 const std::string& second) {
  const std::unique_ptr<Manager> a = file_managers.GetFileManager();
  const std::unique_ptr<Manager> b = file_managers.GetFileManager();
  if (!a->OpenFile(first, platform::kGenericRead, platform::kOpenExisting, 0) ||
      !b->OpenFile(second, platform::kGenericRead, platform::kOpenExisting, 0)) {
    return false;
  }
  std::string piece_a(kComparePiece, '\0');
  std::string piece_b(kComparePiece, '\0');
  for (;;) {
    const uint32_t count = a->ReadFile(piece_a.data(), kComparePiece);
    if (b->ReadFile(piece_b.data(), count == 0 ? kComparePiece : count) != count)
      return false;
    if (count == 0)
      return true;
    if (piece_a.compare(0, count, piece_b, 0, count) != 0)
      return false;
  }
}

enum class Undone { kNothingToDo, kDone, kFailed };

// Takes away a file the installation added where none was.
Undone RemoveAdded(Manager& files, const std::string& destination, clientlog::ClientLog& log) {
  if (!Exists(files, destination))
    return Undone::kNothingToDo;
  (void)files.SetFileAttributes(destination, platform::kFileAttributeNormal);
  if (files.DeleteFile(destination)) {
    log.LogPair("Removed the added file", destination);
    return Undone::kDone;
  }
  log.LogPair("Unable to remove the added file", destination);
  return Undone::kFailed;
}

// Whether the destination still holds, or holds again, the client's copy.
bool ClientCopyInPlace(const JournalStep& step, bool have_backup, bool have_destination,
                       PermissionManager::FileManagerFactory& file_managers) {
  if (!step.backed_up) {
    // The client's copy moved to the backup whole, or not at all.
    return have_destination || !have_backup;
  }
  if (!have_backup)  // put back already, unless the destination is gone too
    return have_destination;
  return have_destination && SameContent(file_managers, step.destination, step.backup);
}

// Gives the destination the client's copy back. Safe to repeat: a backup that is gone and a
// destination that is there mean that it was put back already.
Undone PutBack(Manager& files, const JournalStep& step, InstallationServices services) {
  if (step.backup.empty())
    return RemoveAdded(files, step.destination, services.log);
  const bool have_backup = Exists(files, step.backup);
  const bool have_destination = Exists(files, step.destination);
  if (ClientCopyInPlace(step, have_backup, have_destination, services.file_managers))
    return Undone::kNothingToDo;
  if (have_backup) {
    if (have_destination) {
      (void)files.SetFileAttributes(step.destination, platform::kFileAttributeNormal);
      (void)files.DeleteFile(step.destination);
    }
    if (files.MoveFile(step.backup, step.destination)) {
      services.log.LogPair("Put back", step.destination);
      return Undone::kDone;
    }
    const uint32_t move_error = platform::LastErrorCode();
    if (files.CopyFile(step.backup, step.destination)) {
      services.log.LogPair("Put back", step.destination);
      return Undone::kDone;
    }
    const uint32_t copy_error = platform::LastErrorCode();
    services.log.LogPair("Unable to put back", step.destination);
    services.log.LogPair("Backup location", step.backup);
    LogMoveAndCopyReasons(services.log, move_error, copy_error);
    return Undone::kFailed;
  }
  services.log.LogPair("Unable to put back", step.destination);
  services.log.LogPair("Backup location", step.backup);
  return Undone::kFailed;
}

// Latest first, so that a file changed twice ends as it was before the first change. The last
// line sums up; when there was nothing to undo, only `nothing_line` is logged, if any.
bool PutBackAll(Manager& files, const std::vector<JournalStep>& steps,
                InstallationServices services, const char* nothing_line) {
  bool acted = false;
  bool all = true;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const Undone undone = PutBack(files, *step, services);
    acted = acted || undone != Undone::kNothingToDo;
    all = all && undone != Undone::kFailed;
  }
  if (acted)
    services.log.LogLine(all ? kAllPutBack : kNotAllPutBack);
  else if (nothing_line != nullptr)
    services.log.LogLine(nothing_line);
  return all;
}

// Keeps the client's copy at `backup`; a copy stays in place when the file cannot be moved
// (in use), and the new one then overwrites it.
bool BackUp(Manager& files, const std::string& destination, const std::string& backup,
            clientlog::ClientLog& log) {
  if (files.MoveFile(destination, backup))
    return true;
  const uint32_t move_error = platform::LastErrorCode();
  log.LogLine("Copy to backup");
  if (files.CopyFile(destination, backup))
    return true;
  const uint32_t copy_error = platform::LastErrorCode();
  log.LogTextNumber("Error moving file", destination, files.GetFileAttributes(destination));
  log.LogPair("Backup location", backup);
  LogMoveAndCopyReasons(log, move_error, copy_error);
  log.LogBlankLine();
  return false;
}

bool PutInPlace(Manager& files, const std::string& downloaded, const std::string& destination,
                clientlog::ClientLog& log) {
  if (files.MoveFile(downloaded, destination))
    return true;
  const uint32_t move_error = platform::LastErrorCode();
  log.LogLine("Copy to destination");
  if (files.CopyFile(downloaded, destination))
    return true;
  const uint32_t copy_error = platform::LastErrorCode();
  log.LogPair("Error moving file", downloaded);
  log.LogPair("File destination", destination);
  LogMoveAndCopyReasons(log, move_error, copy_error);
  log.LogBlankLine();
  return false;
}

// One run of InstallFiles: what it changed so far, in memory and in the journal.
class Installation {
 public:
  Installation(Manager& files, const std::string& download_folder, InstallationServices services)
      : files_(files),
        download_folder_(download_folder),
        services_(services),
        journal_(services.file_managers.GetFileManager()) {}

  bool Install(const FileEntry& entry);
  // Every file is in place: the journal says so before the folder (and the journal) goes.
  void Finish();
  void Undo();

 private:
  // Records a change before it is made.
  bool Journal(bool written);
  bool KeepClientCopy(const std::string& destination, const std::string& backup);
  bool Place(const FileEntry& entry, const std::string& downloaded);

  Manager& files_;
  const std::string& download_folder_;
  InstallationServices services_;
  InstallJournal journal_;
  std::vector<JournalStep> steps_;
};

bool Installation::Journal(bool written) {
  if (!written)
    services_.log.LogPair("Unable to write the installation journal",
                          JournalPath(download_folder_));
  return written;
}

bool Installation::KeepClientCopy(const std::string& destination, const std::string& backup) {
  if (!Journal(journal_.Replacing(destination, backup)))
    return false;
  steps_.push_back({destination, backup, false});
  if (!BackUp(files_, destination, backup, services_.log))
    return false;
  steps_.back().backed_up = true;
  return Journal(journal_.BackedUp());
}

bool Installation::Install(const FileEntry& entry) {
  const std::string& destination = entry.local_path;
  const std::string downloaded =
      download_folder_ + platform::PreferredSeparator() + entry.temporary_name;
  const std::string backup = downloaded + ".bak";
  const bool exists = Exists(files_, destination);
  // A backup left by an earlier, failed run would make the move below fail.
  (void)files_.DeleteFile(backup);
  if (!journal_.IsStarted() && !Journal(journal_.Start(JournalPath(download_folder_))))
    return false;
  if (exists) {
    if (!KeepClientCopy(destination, backup))
      return false;
  } else {
    if (!Journal(journal_.Adding(destination)))
      return false;
    steps_.push_back({destination, "", false});
  }
  if (!Place(entry, downloaded))
    return false;
  if (entry.hidden || entry.read_only) {
    (void)files_.SetFileAttributes(destination,
                                   (entry.hidden ? platform::kFileAttributeHidden : 0) |
                                       (entry.read_only ? platform::kFileAttributeReadOnly : 0));
  }
  return true;
}

bool Installation::Place(const FileEntry& entry, const std::string& downloaded) {
  const std::string& destination = entry.local_path;
  if (entry.unzip) {
    const support::SplitPathParts parts = support::SplitPath(destination);
    if (!UnzipFile(downloaded, parts.drive + parts.directory, services_))
      return false;
    // Nothing stays under the archive's own name.
    (void)files_.DeleteFile(destination);
    return true;
  }
  if (!PutInPlace(files_, downloaded, destination, services_.log))
    return false;
  return !entry.register_server || RegisterFile(destination, services_);
}

void Installation::Finish() {
  // Without this record a journal left behind by a failed folder removal would have the next
  // run undo a finished installation.
  if (journal_.IsStarted())
    (void)Journal(journal_.Complete());
  journal_.Close();
  // The backups and the journal go with the folder.
  files_.DeleteDirectoryTree(download_folder_);
}

void Installation::Undo() {
  journal_.Close();
  if (!PutBackAll(files_, steps_, services_, nullptr))
    return;  // the journal stays, for the next run to try again
  (void)files_.DeleteFile(JournalPath(download_folder_));
}

}  // namespace

bool InstallFiles(const std::vector<FileEntry>& files, const std::string& download_folder,
                  InstallationServices services) {
  services.log.LogLine("Moving files to directories");
  // Deleting the manager on every way out closes what it holds.
  const std::unique_ptr<Manager> manager = services.file_managers.GetFileManager();
  Installation installation(*manager, download_folder, services);
  for (const FileEntry& entry : files) {
    if (!entry.download_needed)
      continue;
    if (!installation.Install(entry)) {
      installation.Undo();
      return false;
    }
  }
  installation.Finish();
  return true;
}

bool RepairInstallation(const std::string& download_folder, InstallationServices services) {
  const std::unique_ptr<Manager> manager = services.file_managers.GetFileManager();
  const std::string journal = JournalPath(download_folder);
  if (!Exists(*manager, journal))
    return true;
  const std::optional<JournalContent> content = ReadJournal(*manager, journal);
  if (!content) {
    services.log.LogPair("Unreadable installation journal", journal);
    return false;
  }
  if (content->complete) {
    services.log.LogLine("The last installation had completed; its download folder is removed");
    manager->DeleteDirectoryTree(download_folder);
    return true;
  }
  services.log.LogSection("Putting back the files of an installation that was stopped part-way");
  if (!PutBackAll(*manager, content->steps, services, "No file had been changed yet"))
    return false;
  (void)manager->DeleteFile(journal);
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
