#pragma once

// The record of an installation under way, kept in the download folder beside the downloads and
// the backups. Each change to a client file is written through to the disk before the change is
// made, so that the next run can undo an installation that was stopped part-way (the process
// killed, the machine turned off). A finished installation says so last, and its folder goes.
//
// The file is text, one record a line, paths with "%", tab and line breaks as "%XX":
//   VelloroInstallJournal 1
//   R <tab> destination <tab> backup    the client's copy is about to be moved to the backup
//   B                                   that backup is whole
//   A <tab> destination                 a file is about to be added where none was
//   C                                   every file was installed

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "permission_manager/client_file_manager.h"

namespace items {

// The journal's name in the download folder.
inline constexpr char kJournalName[] = "InstallJournal";

// One client file that the installation changes.
struct JournalStep {
  std::string destination;
  // Where the client's copy is kept; empty for a file the installation adds.
  std::string backup;
  // The backup is whole: from now on the destination may hold the new copy, or part of it.
  bool backed_up = false;
};

struct JournalContent {
  std::vector<JournalStep> steps;  // in the order they were made
  // Every file was installed; only the removal of the download folder was left.
  bool complete = false;
};

// Writes one installation's journal through a file manager of its own, which holds it open
// until Close. Every operation is false when its record could not be written whole.
class InstallJournal {
 public:
  explicit InstallJournal(std::unique_ptr<PermissionManager::IClientFileManager> file)
      : file_(std::move(file)) {}

  // Starts a new journal at `path`, replacing an old one.
  [[nodiscard]] bool Start(const std::string& path);
  [[nodiscard]] bool IsStarted() const { return started_; }
  [[nodiscard]] bool Replacing(const std::string& destination, const std::string& backup);
  [[nodiscard]] bool BackedUp();
  [[nodiscard]] bool Adding(const std::string& destination);
  [[nodiscard]] bool Complete();
  void Close();

 private:
  bool Write(const std::string& record);

  std::unique_ptr<PermissionManager::IClientFileManager> file_;
  bool started_ = false;
};

// What the journal at `path` tells; none when there is no journal there or it is not one. A
// last record cut short (the writer stopped in the middle of it) is left out.
[[nodiscard]] std::optional<JournalContent> ReadJournal(
    PermissionManager::IClientFileManager& files, const std::string& path);

}  // namespace items
