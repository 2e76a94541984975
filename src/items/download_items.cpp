#include "items/download_items.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "items/directory_tags.h"
#include "items/install_lock.h"

namespace items {

DownloadItems::DownloadItems(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                             PermissionManager::FileManagerFactory& file_managers,
                             const platform::ClientPaths& paths, const support::Clock& clock,
                             PermissionManager::IPermissionManagerActivation* permission_manager)
    : DownloadItems(
          system_info, log, file_managers,
          [&paths](std::string_view tag) { return TranslateDirTag(tag, paths); }, clock,
          platform::OpenLocalServiceManager, permission_manager) {}

DownloadItems::DownloadItems(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                             PermissionManager::FileManagerFactory& file_managers,
                             const DirTagTranslator& translate_tag, const support::Clock& clock,
                             platform::ServiceManagerFactory open_service_manager,
                             PermissionManager::IPermissionManagerActivation* permission_manager)
    : log_(log),
      file_managers_(file_managers),
      permission_manager_(permission_manager),
      clock_(clock),
      application_folder_(translate_tag("<ApplicationDir>")),
      install_lock_wait_ms_(kInstallLockWaitMs),
      file_(system_info, log, file_managers, translate_tag),
      execute_(system_info, log, translate_tag, clock),
      service_(system_info, log, clock, std::move(open_service_manager)),
      registry_(system_info, log, file_managers),
      shortcut_(system_info, log, translate_tag) {}

void DownloadItems::ReadAll(const xml::Document& document) {
  DownloadBase* const sections[] = {&file_, &execute_, &service_, &registry_, &shortcut_};
  for (DownloadBase* item : sections)
    ReadSection(document, *item);
}

void DownloadItems::ReadSection(const xml::Document& document, DownloadBase& item) {
  const std::optional<xml::Node> section =
      document.SelectSingleNode(std::string("Velloro/") + item.GetSectionName());
  if (section)
    item.ReadNode(*section, std::string());
}

int DownloadItems::RunPhase(const std::string& phase) {
  // Both always run: a failed program start must not keep the services from their actions.
  const bool executed = execute_.Apply(phase);
  const bool serviced = service_.Apply(phase);
  return executed || serviced ? 1 : 0;
}

bool DownloadItems::Install() {
  if (permission_manager_ != nullptr && !permission_manager_->ActivatePermissionManager(false))
    log_.LogLine("Vista privilege elevation has failed!");
  const bool installed = file_managers_.PipeReachable() ? InstallThroughService() : InstallHere();
  if (permission_manager_ != nullptr)
    (void)permission_manager_->ReleasePermissionManager();
  return installed;
}

bool DownloadItems::InstallHere() {
  // Held until the registry items are written: another client's installation must not start
  // on what this one changes.
  const std::optional<platform::FileLock> lock =
      LockForInstallation(application_folder_, log_, clock_, install_lock_wait_ms_);
  if (!lock)
    return false;
  const bool files_installed = file_.Apply("");
  const bool shortcuts_made = shortcut_.Apply("");
  if (files_installed && shortcuts_made) {
    (void)registry_.Apply("");
    log_.LogSection("Update was successful!");
  }
  return files_installed;
}

void DownloadItems::DownloadArrived(const std::string& temporary_name) {
  if (!signed_release_.empty() && file_managers_.PipeReachable())
    ServiceInstaller().StageAhead(signed_release_, file_.DownloadFolder(), temporary_name);
}

PermissionManager::IServiceInstaller& DownloadItems::ServiceInstaller() {
  if (!service_installer_)
    service_installer_ = file_managers_.GetServiceInstaller();
  return *service_installer_;
}

bool DownloadItems::InstallThroughService() {
  using Outcome = PermissionManager::ServiceInstallation::Outcome;
  if (signed_release_.empty()) {
    log_.LogSection(
        "The Permission Manager Service installs only releases signed with the vendor's key; "
        "this update is not installed.");
    return false;
  }
  log_.LogLine("The Permission Manager Service installs the release");
  const PermissionManager::ServiceInstallation result =
      ServiceInstaller().Install(signed_release_, file_.DownloadFolder());
  // Its entries as it wrote them: the files it placed, what it refused, what it put back.
  if (!result.log_text.empty())
    log_.LogRaw(result.log_text);
  switch (result.outcome) {
    case Outcome::kUnreachable:
      log_.LogSection(
          "The Permission Manager Service could not be reached, or broke off the connection; "
          "this update may not be complete.");
      return false;
    case Outcome::kRefused:
      log_.LogSection("The Permission Manager Service refused the release.");
      log_.LogPair("Reason", result.refusal);
      return false;
    case Outcome::kFailed:
      return false;
    case Outcome::kInstalled:
      break;
  }
  // The service read the downloads and left them; they are of no use now.
  (void)file_managers_.GetFileManager()->DeleteDirectoryTree(file_.DownloadFolder());
  if (shortcut_.Apply("")) {
    (void)registry_.ApplyScope(RegistryScope::kUserOwn);
    log_.LogSection("Update was successful!");
  }
  return true;
}

}  // namespace items
