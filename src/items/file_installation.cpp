#include "items/file_installation.h"

#include <cctype>
#include <memory>
#include <optional>
#include <set>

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
// The intents of this many files, or of about this many bytes, reach the disk in one write.
constexpr size_t kGroupFiles = 128;
constexpr size_t kGroupBytes = size_t{32} * 1024;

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
  if (step.state == BackupState::kUnderWay) {
    // The client's copy moved to the backup whole, or not at all.
    return have_destination || !have_backup;
  }
  if (step.state == BackupState::kRenamed && !have_backup)
    return true;     // not renamed yet, or put back already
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
    // A backup made by a rename is the client's file as it was, its owner and mode too: a
    // rename back keeps them, where a move would give it the folder's.
    if ((step.state == BackupState::kRenamed && files.RenamesInOneStep() &&
         files.RenameFile(step.backup, step.destination)) ||
        files.MoveFile(step.backup, step.destination)) {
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

// The file names of a list entry in the download folder.
struct Planned {
  const FileEntry* entry = nullptr;
  std::string downloaded;
  std::string backup;
  bool exists = false;  // the client has a copy, which is kept as the backup
  bool rename = false;  // that backup is made by a rename in one step
};

// Paths that may name one file on a system that ignores case.
std::string Folded(const std::string& path) {
  std::string folded = path;
  for (char& c : folded)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// One run of InstallFiles: what it changed so far, in memory and in the journal. The entries go
// in groups: the intents of a group reach the disk in one write, then its entries are installed
// one by one in list order, as they would be without groups.
class Installation {
 public:
  Installation(Manager& files, const std::string& download_folder, InstallationServices services)
      : files_(files),
        download_folder_(download_folder),
        services_(services),
        journal_(services.file_managers.GetFileManager()) {}

  bool InstallAll(const std::vector<const FileEntry*>& entries);
  // Every file is in place: the journal says so before the folder (and the journal) goes.
  void Finish();
  void Undo();

 private:
  // Records a change before it is made.
  bool Journal(bool written);
  // The entries from `next` on that form the next group, their intents queued in the journal.
  std::vector<Planned> Plan(const std::vector<const FileEntry*>& entries, size_t& next);
  bool Install(const Planned& planned);
  bool KeepClientCopy(const Planned& planned);
  bool Place(const FileEntry& entry, const std::string& downloaded);

  Manager& files_;
  const std::string& download_folder_;
  InstallationServices services_;
  InstallJournal journal_;
  std::vector<JournalStep> steps_;  // the changes made, in order
};

bool Installation::Journal(bool written) {
  if (!written)
    services_.log.LogPair("Unable to write the installation journal",
                          JournalPath(download_folder_));
  return written;
}

std::vector<Planned> Installation::Plan(const std::vector<const FileEntry*>& entries,
                                        size_t& next) {
  std::vector<Planned> group;
  // Whether a file exists is asked before the group starts: a destination named twice would be
  // asked before its first change, so it waits for the next group.
  std::set<std::string> destinations;
  while (next < entries.size() && group.size() < kGroupFiles && journal_.Queued() < kGroupBytes) {
    const FileEntry& entry = *entries[next];
    if (!destinations.insert(Folded(entry.local_path)).second)
      break;
    Planned planned;
    planned.entry = &entry;
    planned.downloaded = download_folder_ + platform::PreferredSeparator() + entry.temporary_name;
    planned.backup = planned.downloaded + ".bak";
    planned.exists = Exists(files_, entry.local_path);
    // A backup left by an earlier, failed run would make the move below fail; one that stays
    // would pass for the client's copy after a rename.
    const bool no_old_backup = files_.DeleteFile(planned.backup) || !Exists(files_, planned.backup);
    planned.rename = planned.exists && no_old_backup && files_.RenamesInOneStep();
    if (!planned.exists)
      journal_.Adding(entry.local_path);
    else if (planned.rename)
      journal_.Renaming(entry.local_path, planned.backup);
    else
      journal_.Replacing(entry.local_path, planned.backup);
    group.push_back(std::move(planned));
    ++next;
    // What an archive or a registration does to other files shows only once it is done.
    if (entry.unzip || entry.register_server)
      break;
  }
  return group;
}

bool Installation::InstallAll(const std::vector<const FileEntry*>& entries) {
  for (size_t next = 0; next < entries.size();) {
    if (!journal_.IsStarted() && !Journal(journal_.Start(JournalPath(download_folder_))))
      return false;
    const std::vector<Planned> group = Plan(entries, next);
    if (!Journal(journal_.Commit()))
      return false;
    for (const Planned& planned : group) {
      if (!Install(planned))
        return false;
    }
  }
  return true;
}

bool Installation::KeepClientCopy(const Planned& planned) {
  const std::string& destination = planned.entry->local_path;
  if (planned.rename) {
    if (files_.RenameFile(destination, planned.backup)) {
      steps_.push_back({destination, planned.backup, BackupState::kRenamed});
      return true;
    }
    // Another volume, or a file in use: moved or copied instead, and recorded so first.
    journal_.Replacing(destination, planned.backup);
    if (!Journal(journal_.Commit()))
      return false;
  }
  steps_.push_back({destination, planned.backup, BackupState::kUnderWay});
  if (!BackUp(files_, destination, planned.backup, services_.log))
    return false;
  steps_.back().state = BackupState::kWhole;
  return Journal(journal_.BackedUp(planned.backup));
}

bool Installation::Install(const Planned& planned) {
  const FileEntry& entry = *planned.entry;
  const std::string& destination = entry.local_path;
  if (planned.exists) {
    if (!KeepClientCopy(planned))
      return false;
  } else {
    steps_.push_back({destination, "", BackupState::kNone});
  }
  if (!Place(entry, planned.downloaded))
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
  std::vector<const FileEntry*> needed;
  for (const FileEntry& entry : files) {
    if (entry.download_needed)
      needed.push_back(&entry);
  }
  Installation installation(*manager, download_folder, services);
  if (!installation.InstallAll(needed)) {
    installation.Undo();
    return false;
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
