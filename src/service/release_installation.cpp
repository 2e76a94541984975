/*
 * Installs the files and registry entries of a release whose signed description was handed over
 * first. TakeRelease verifies the description and keeps it, StageAhead may copy files early, and
 * Install does the rest under the installation lock: it repairs what a stopped run left, stages
 * the listed files, and only then touches their destinations. The steps write to one captured log,
 * from which TakeRelease and Install draw text for the client. RepairStoppedServiceInstallation
 * does the repair alone, without a release.
 */
#include "service/release_installation.h"

#include <vector>

#include "items/directory_tags.h"
#include "items/download_file.h"
#include "items/download_registry.h"
#include "items/file_installation.h"
#include "items/install_journal.h"
#include "items/install_lock.h"
#include "items/version_rules.h"
#include "platform/file_system.h"
#include "platform/no_follow_file.h"
#include "platform/paths.h"
#include "service/service_folders.h"
#include "service/staged_download.h"
#include "session/signature_check.h"
#include "support/text.h"

namespace service {
namespace {

constexpr char kFileListPath[] = "Velloro/FileList";
constexpr char kRegistryPath[] = "Velloro/Registry";
constexpr char kVersionPath[] = "Velloro/UpdateVersion";
constexpr char kAheadFolder[] = "ahead";

// Folders of the user who runs the client, which the service has no business in.
bool IsUserFolderTag(std::string_view tag) {
  return support::EqualsIgnoreCase(tag, "<Desktop>") ||
         support::EqualsIgnoreCase(tag, "<StartMenu>");
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::PreferredSeparator() + name;
}

// Both file manager factories made here get this probe, which answers false whatever it is asked.
PermissionManager::FileManagerFactory::PipeProbe NoPipe() {
  return [](const std::string&, uint32_t) { return false; };
}

// Gives no result; a caller that must know whether the repair succeeded looks for the journal
// afterwards, as FreshStaging does. Staging is removed only when the journal is gone too, since
// deleting it earlier would lose the record that a later repair works from.
void RepairInto(const ServiceContext& context, clientlog::ClientLog& log,
                PermissionManager::FileManagerFactory& file_managers) {
  // With number 7, the folder looked up is "staging" in folder "7" of the state root; the "ahead"
  // folder lies beside it.
  const std::string number = std::to_string(context.record.permission_manager_number);
  // Nothing is made for a service that never installed anything.
  if (platform::LookUpPath(Join(Join(context.state_root, number), "staging")) ==
      platform::PathKind::kMissing) {
    return;
  }
  const ServiceFolders folders =
      OpenServiceFolders(context.state_root, context.record.permission_manager_number, false);
  // Once everything is put back, the checked copies left there are of no use.
  if (folders.usable() && items::RepairInstallation(folders.staging, {log, file_managers}) &&
      platform::LookUpPath(Join(folders.staging, items::kJournalName)) ==
          platform::PathKind::kMissing) {
    (void)platform::RemoveTree(folders.staging);
  }
}

// Where the connections keep their copies made ahead, a folder each.
std::string AheadFolder(const ServiceContext& context) {
  return Join(Join(context.state_root, std::to_string(context.record.permission_manager_number)),
              kAheadFolder);
}

}  // namespace

// Must not run while connections are served: it removes the whole ahead folder, with the copies of
// every connection in it.
std::string RepairStoppedServiceInstallation(const ServiceContext& context) {
  // Copies made ahead for connections of a process that is gone.
  const std::string ahead = AheadFolder(context);
  if (platform::LookUpPath(ahead) != platform::PathKind::kMissing)
    (void)platform::RemoveTree(ahead);
  PermissionManager::FileManagerFactory file_managers(context.record.permission_manager_number,
                                                      NoPipe());
  clientlog::ClientLog log(file_managers);
  log.StartCapture();
  RepairInto(context, log, file_managers);
  return log.TakeCapture();
}

ReleaseInstallation::ReleaseInstallation(const ServiceContext& context)
    : context_(context),
      file_managers_(context.record.permission_manager_number, NoPipe()),
      log_(file_managers_) {
  // Capture starts before any release is looked at, so that what the signature check logs can be
  // returned as the refusal.
  log_.StartCapture();
}

ReleaseInstallation::~ReleaseInstallation() = default;

std::string ReleaseInstallation::TakeRelease(std::string_view description,
                                             std::string_view signature) {
  // Whatever was taken before goes: the client installs what it handed over last, or nothing.
  release_.reset();
  ahead_.reset();
  std::optional<xml::Document> document = Verified(description, signature);
  std::string refusal = log_.TakeCapture();
  if (!document)
    return refusal.empty() ? "The release's description cannot be read as XML." : refusal;
  refusal = CheckContent(*document);
  if (!refusal.empty())
    return refusal;
  // Made before release_ is set. StageAhead and Install test release_ alone and then rely on
  // ahead_ being there.
  ahead_ = std::make_unique<StagingAhead>(AheadFolder(context_), BudgetOf(*document));
  release_ = std::move(document);
  return {};
}

std::string ReleaseInstallation::StageAhead(const std::string& download_folder,
                                            const std::string& file_name) {
  if (!release_)
    return "no signed release was handed over first";
  // A copy that is not made here does not decide the installation: StageAll takes from the
  // download what ahead_ cannot supply.
  return ahead_->Add(download_folder, file_name);
}

// The signature is checked over the raw bytes before they are parsed, and LoadBytes then reads
// those same bytes, so the tree comes from what was signed.
std::optional<xml::Document> ReleaseInstallation::Verified(std::string_view description,
                                                           std::string_view signature) {
  if (context_.release_key.state != config::ReleaseKey::State::kKey) {
    log_.LogLine("This permission manager carries no release key, so it installs nothing.");
    return std::nullopt;
  }
  // The signature check says why it refuses in log entries: those are the refusal.
  const session::SignatureCheck check(context_.release_key, log_, context_.clock);
  if (!check.VerifySignature(description, std::string(signature), "the client's release"))
    return std::nullopt;
  std::optional<xml::Document> document = xml::Document::Create();
  if (!document || !document->LoadBytes(description)) {
    (void)log_.TakeCapture();
    // The log was emptied on purpose: TakeRelease finds no refusal in it and answers that the
    // description cannot be read as XML.
    return std::nullopt;
  }
  if (!check.VerifyContent(*document))
    return std::nullopt;
  (void)log_.TakeCapture();
  return document;
}

// Returns the refusal, or an empty string. It also sets release_version_, which InstallTaken
// records later, so it has to run for each release that is taken.
std::string ReleaseInstallation::CheckContent(const xml::Document& document) {
  const std::string product = config::SlotText(context_.record.application_name);
  const std::optional<std::string> named = session::ProductOf(document);
  if (!named)
    return "The release names no product; this permission manager installs only releases of " +
           product + ".";
  if (*named != product) {
    return "The release is one of " + *named + "; this permission manager installs only " +
           "releases of " + product + ".";
  }
  const std::optional<xml::Node> version = document.SelectSingleNode(kVersionPath);
  release_version_ = version ? version->Text() : std::string();
  const ServiceFolders folders =
      OpenServiceFolders(context_.state_root, context_.record.permission_manager_number, false);
  if (!folders.usable())
    return "The permission manager's folder cannot be used safely: " + folders.refusal;
  if (const std::optional<std::string> last = LastInstalledVersion(folders)) {
    // Only an older release is refused; the same version may be installed again. With 5.2
    // recorded, 5.1 gives -1 and is turned away, while 5.2 passes. Without a recorded version
    // nothing is compared.
    const int32_t order = items::CompareVersions(release_version_, *last);
    if (order == items::kFirstVersionInvalid) {
      return "The release names no version (" + release_version_ +
             ") to hold against the one this permission manager installed last (" + *last + ").";
    }
    if (order == -1) {
      return "The release's version (" + release_version_ +
             ") is older than the one this permission manager installed last (" + *last + ").";
    }
  }
  return {};
}

PermissionManager::InstallOutcome ReleaseInstallation::Install(const std::string& download_folder) {
  PermissionManager::InstallOutcome outcome;
  if (!release_) {
    outcome.log_text = "\tNo signed release was handed over first; nothing is installed\r\n";
    return outcome;
  }
  // The release stays taken whatever the outcome; the next TakeRelease replaces it.
  outcome.installed = InstallTaken(download_folder);
  outcome.log_text = log_.TakeCapture();
  return outcome;
}

bool ReleaseInstallation::InstallTaken(const std::string& download_folder) {
  // Held until the function returns, so that repair, staging and installation run under one lock
  // and no other holder of it works on the staging folder in between.
  const std::optional<platform::FileLock> lock = items::LockForInstallation(
      context_.paths.client_folder, log_, context_.clock, context_.install_lock_wait_ms);
  if (!lock)
    return false;
  const std::optional<ServiceFolders> folders = FreshStaging();
  if (!folders)
    return false;
  items::DownloadFile files(context_.system_info, log_, file_managers_, MachineTags());
  files.SetDownloadFolder(folders->staging);
  // No destination has been touched yet, so dropping the staging folder undoes everything.
  if (!ReadFileList(files) || !StageAll(files.Files(), download_folder, *folders)) {
    (void)platform::RemoveTree(folders->staging);
    return false;
  }
  // Staging is left in place on failure: a journal in it is what RepairInto needs to put the files
  // back, at the next installation or through RepairStoppedServiceInstallation.
  if (!items::InstallFiles(files.Files(), folders->staging, {log_, file_managers_}))
    return false;
  // The files are in place by now, so the outcome of the registry step does not change the result.
  if (const std::optional<xml::Node> keys = release_->SelectSingleNode(kRegistryPath)) {
    items::DownloadRegistry registry(context_.system_info, log_, file_managers_);
    (void)registry.ReadNode(*keys, std::string());
    (void)registry.ApplyScope(items::RegistryScope::kMachineWide);
  }
  // Recorded last, so that a version counts as installed only once its files are; CheckContent
  // compares later releases with it.
  if (!RecordInstalledVersion(*folders, release_version_))
    log_.LogLine("The installed version could not be recorded");
  return true;
}

std::optional<ServiceFolders> ReleaseInstallation::FreshStaging() {
  const uint32_t number = context_.record.permission_manager_number;
  // What a stopped installation left is put back before anything new starts.
  RepairInto(context_, log_, file_managers_);
  ServiceFolders folders = OpenServiceFolders(context_.state_root, number, false);
  // Staging over a remaining journal would destroy the only way back for the files it lists. When
  // the folders are not usable this test is passed over, and the second opening below reports the
  // reason.
  if (folders.usable() && platform::LookUpPath(Join(folders.staging, items::kJournalName)) !=
                              platform::PathKind::kMissing) {
    log_.LogSection(
        "The files of a stopped installation cannot be put back yet; this update is not "
        "installed.");
    return std::nullopt;
  }
  // Copies a stopped run made before its journal: nothing of them was installed.
  if (folders.usable())
    (void)platform::RemoveTree(folders.staging);
  // The staging folder was just removed, so the earlier result no longer serves and the folders
  // are opened anew.
  folders = OpenServiceFolders(context_.state_root, number, true);
  if (!folders.usable()) {
    log_.LogSection("The permission manager's folder cannot be used safely.");
    log_.LogPair("Reason", folders.refusal);
    return std::nullopt;
  }
  return folders;
}

items::DirTagTranslator ReleaseInstallation::MachineTags() {
  // Cleared for each installation, so that a tag met in an earlier one does not count against this
  // one. The function returned below sets it: the Desktop tag, in any letter case, raises the flag
  // and yields an empty folder. It captures `this` and must not outlive the object.
  user_folder_named_ = false;
  return [this](std::string_view tag) {
    if (IsUserFolderTag(tag)) {
      user_folder_named_ = true;
      return std::string();
    }
    return items::TranslateDirTag(tag, context_.paths);
  };
}

bool ReleaseInstallation::ReadFileList(items::DownloadFile& files) {
  const std::optional<xml::Node> list = release_->SelectSingleNode(kFileListPath);
  // A release without a file list passes with no files, as it may carry registry entries alone.
  // The flag means something only after ReadNode has run, so the order of the two tests matters.
  if (!list || (files.ReadNode(*list, std::string()) && !user_folder_named_))
    return true;
  log_.LogSection(
      "The release puts files into a user's own folder, which the permission manager does not "
      "do; this update is not installed.");
  return false;
}

// Stops at the first refusal. If the second of three files is refused, the third is not looked at,
// and InstallTaken removes the copy of the first along with the staging folder.
bool ReleaseInstallation::StageAll(const std::vector<items::FileEntry>& files,
                                   const std::string& download_folder,
                                   const ServiceFolders& folders) {
  log_.LogSection("Checking the downloaded files");
  for (const items::FileEntry& entry : files) {
    // A link on the way to a destination would take the file, or its backup, elsewhere.
    if (platform::PathHasLink(entry.local_path)) {
      ReportNotReleased(entry, "a link lies on the way to its destination");
      return false;
    }
    const std::string staged = Join(folders.staging, entry.temporary_name);
    // A copy made ahead that is not the release's file is made again, from the download now.
    if (ahead_->TakeInto(entry, staged))
      continue;
    const std::string refusal =
        StageDownload(Join(download_folder, entry.temporary_name), staged, entry);
    if (refusal.empty())
      continue;
    ReportNotReleased(entry, refusal);
    return false;
  }
  return true;
}

// The closing entry holds because StageAll, the only caller, runs before InstallFiles.
void ReleaseInstallation::ReportNotReleased(const items::FileEntry& entry,
                                            const std::string& refusal) {
  log_.LogPair("The download of this file is not the release's", entry.local_path);
  log_.LogPair("Reason", refusal);
  log_.LogSection("Nothing was changed; this update is not installed.");
}

}  // namespace service
