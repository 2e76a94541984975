#pragma once

// The record of an installation under way, kept in the download folder beside the downloads and
// the backups. Each change to a client file is written through to the disk before the change is
// made, so that the next run can undo an installation that was stopped part-way (the process
// killed, the machine turned off). A finished installation says so last, and its folder goes.
//
// The file is text, one record a line, paths with "%", tab and line breaks as "%XX":
//   VelloroInstallJournal 2
//   M <tab> destination <tab> backup    the client's copy is about to be renamed to the backup in
//                                       one step: a backup that is there is whole
//   R <tab> destination <tab> backup    the client's copy is about to be moved or copied to the
//                                       backup (after an M of the same backup: the rename failed)
//   B <tab> backup                      that backup is whole
//   A <tab> destination                 a file is about to be added where none was
//   C                                   every file was installed
//   S <tab> CRC                         seals the records since the header or the last seal
// Records reach the disk in sealed writes: the intents of several files at once, sealed by the
// CRC-32 (8 hexadecimal digits) of their bytes, and nothing they announce is done before the
// write has returned. A write that the machine stopped in the middle of is therefore the last
// one, fails its seal, and is left out, with nothing of it done. Journals of version 1 (the
// same records without M and seals, B without a path and meaning the last step) are still read.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "permission_manager/client_file_manager.h"

namespace items {

// The journal's name in the download folder.
inline constexpr char kJournalName[] = "InstallJournal";

// How far the backup of one client file has come, as the journal tells.
enum class BackupState {
  // A file the installation adds where none was: there is no backup.
  kNone,
  // Being moved or copied: the backup may be partial, and while the destination is there it
  // is the client's copy.
  kUnderWay,
  // The backup is whole: from now on the destination may hold the new copy, or part of it.
  kWhole,
  // Renamed in one step: a backup that is there is whole (and the destination then may hold
  // the new copy); without one, the destination is the client's copy.
  kRenamed,
};

// One client file that the installation changes.
struct JournalStep {
  std::string destination;
  // Where the client's copy is kept; empty for a file the installation adds.
  std::string backup;
  BackupState state = BackupState::kNone;
};

struct JournalContent {
  std::vector<JournalStep> steps;  // in the order they were announced
  // Every file was installed; only the removal of the download folder was left.
  bool complete = false;
};

// Writes one installation's journal through a file manager of its own, which holds it open
// until Close. Intents are queued and reach the disk together with Commit; BackedUp and
// Complete are written at once. Every writing operation is false when the disk did not take
// its records whole.
class InstallJournal {
 public:
  explicit InstallJournal(std::unique_ptr<PermissionManager::IClientFileManager> file)
      : file_(std::move(file)) {}

  // Starts a new journal at `path`, replacing an old one, and writes its header.
  [[nodiscard]] bool Start(const std::string& path);
  [[nodiscard]] bool IsStarted() const { return started_; }
  void Renaming(const std::string& destination, const std::string& backup);
  void Replacing(const std::string& destination, const std::string& backup);
  void Adding(const std::string& destination);
  // The bytes queued and not yet committed.
  [[nodiscard]] size_t Queued() const { return queued_.size(); }
  // Writes the queued records in one sealed write; true at once with nothing queued.
  [[nodiscard]] bool Commit();
  [[nodiscard]] bool BackedUp(const std::string& backup);
  [[nodiscard]] bool Complete();
  void Close();

 private:
  std::unique_ptr<PermissionManager::IClientFileManager> file_;
  std::string queued_;
  bool started_ = false;
};

// What the journal at `path` tells; none when there is no journal there or it is not one. The
// write under way when the writer stopped (a record cut short, a seal that does not match) is
// left out; a broken write followed by a whole one is not a journal of ours.
[[nodiscard]] std::optional<JournalContent> ReadJournal(
    PermissionManager::IClientFileManager& files, const std::string& path);

}  // namespace items
