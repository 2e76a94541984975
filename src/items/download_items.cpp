/*
 * Ties the five kinds of update items together: ReadAll fills them from one document, RunPhase
 * fires programs and services by phase name, and Install puts files, shortcuts and registry values
 * in place. Phases and installation work on what was read before, so reading comes first. Install
 * runs under a lock and between activation and release of the permission manager, if there is one.
 */
#include "items/download_items.h"

#include <optional>
#include <string_view>
#include <utility>

#include "items/directory_tags.h"
#include "items/install_lock.h"

namespace items {

// The translation holds `paths` by reference and the items keep copies of it, so `paths` must
// outlive this object.
DownloadItems::DownloadItems(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                             PermissionManager::FileManagerFactory& file_managers,
                             const platform::ClientPaths& paths, const platform::Clock& clock,
                             PermissionManager::IPermissionManagerActivation* permission_manager)
    : DownloadItems(
          system_info, log, file_managers,
          [&paths](std::string_view tag) { return TranslateDirTag(tag, paths); }, clock,
          platform::OpenLocalServiceManager, permission_manager) {}

// The application folder is translated once, here; SetInstallLock can replace it afterwards.
DownloadItems::DownloadItems(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                             PermissionManager::FileManagerFactory& file_managers,
                             const DirTagTranslator& translate_tag, const platform::Clock& clock,
                             platform::ServiceManagerFactory open_service_manager,
                             PermissionManager::IPermissionManagerActivation* permission_manager)
    : log_(log),
      permission_manager_(permission_manager),
      clock_(clock),
      application_folder_(translate_tag("<ApplicationDir>")),
      install_lock_wait_ms_(kInstallLockWaitMs),
      file_(system_info, log, file_managers, translate_tag),
      execute_(system_info, log, translate_tag, clock),
      service_(system_info, log, clock, std::move(open_service_manager)),
      registry_(system_info, log, file_managers),
      shortcut_(system_info, log, translate_tag) {}

void DownloadItems::ReadAll(const platform::XmlDocument& document) {
  DownloadBase* const sections[] = {&file_, &execute_, &service_, &registry_, &shortcut_};
  for (DownloadBase* item : sections)
    ReadSection(document, *item);
}

// The empty context means no folder, phase or key path encloses the section yet. The result of
// ReadNode is dropped, so a section that fails does not keep ReadAll from the next one.
void DownloadItems::ReadSection(const platform::XmlDocument& document, DownloadBase& item) {
  const std::optional<platform::XmlNode> section =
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
  // Held until the registry items are written: another client's installation must not start
  // on what this one changes.
  const std::optional<platform::FileLock> lock =
      LockForInstallation(application_folder_, log_, clock_, install_lock_wait_ms_);
  if (!lock)
    return false;
  // Comes before the file and registry steps, since the registry step asks the factory for its
  // manager only when it is applied.
  if (permission_manager_ != nullptr && !permission_manager_->ActivatePermissionManager(false))
    log_.LogLine("Vista privilege elevation has failed!");
  const bool files_installed = file_.Apply("");
  const bool shortcuts_made = shortcut_.Apply("");
  // Shortcuts are tried even after the files failed, but registry values need both. With files
  // installed and a shortcut failed, no registry value is written and no success is logged, yet
  // the result is still true.
  if (files_installed && shortcuts_made) {
    (void)registry_.Apply("");
    log_.LogSection("Update was successful!");
  }
  // Also reached after a failed step, and while the lock is still held: that ends only when `lock`
  // goes out of scope on return.
  if (permission_manager_ != nullptr)
    (void)permission_manager_->ReleasePermissionManager();
  return files_installed;
}

}  // namespace items
