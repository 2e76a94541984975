#pragma once

// The items an update consists of, one object per kind: the file list, programs to run,
// service actions, registry values and shortcuts. The update check fills the set once it has
// decided that an update is needed; the download run takes the file list from it; the wizard
// and the update run fire phases. Nothing here is locked: the callers keep reading, firing and
// installing apart in time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "items/directory_walk.h"
#include "items/download_execute.h"
#include "items/download_file.h"
#include "items/download_registry.h"
#include "items/download_service.h"
#include "items/download_shortcut.h"
#include "items/file_entry.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "permission_manager/permission_manager_service.h"
#include "platform/client_paths.h"
#include "platform/service_control.h"
#include "platform/system_info.h"
#include "support/clock.h"
#include "xml/document.h"

namespace items {

class DownloadItems {
 public:
  // Directory tags are translated with TranslateDirTag for the client at `paths`; the items'
  // waits are taken on `clock`; services are controlled through the local service manager.
  // `permission_manager` is activated around each installation; without one nothing is.
  DownloadItems(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                PermissionManager::FileManagerFactory& file_managers,
                const platform::ClientPaths& paths, const support::Clock& clock,
                PermissionManager::IPermissionManagerActivation* permission_manager = nullptr);
  // The same with a translation and a service manager of our own (tests).
  DownloadItems(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                PermissionManager::FileManagerFactory& file_managers,
                const DirTagTranslator& translate_tag, const support::Clock& clock,
                platform::ServiceManagerFactory open_service_manager,
                PermissionManager::IPermissionManagerActivation* permission_manager = nullptr);
  DownloadItems(const DownloadItems&) = delete;
  DownloadItems& operator=(const DownloadItems&) = delete;

  // Reads the sections Velloro/FileList, Execute, ServiceManager, Registry and Shortcut in this
  // order. A missing section gives no items; a section that stops early keeps what it read and
  // the others are still read.
  void ReadAll(const xml::Document& document);
  // Where the file list keeps fetched files; set before ReadAll, which looks there for files
  // fetched by an earlier run.
  void SetDownloadFolder(const std::string& folder) { file_.SetDownloadFolder(folder); }
  // Fires a phase: the execution items of the phase, then its service items. Non-zero when
  // either step succeeded.
  int RunPhase(const std::string& phase);
  // The installation step of the update run, under the lock of the application folder (the
  // folder of "<ApplicationDir>"), which another installation may hold for a while: the
  // permission manager activated where needed (its failure logged, the installation goes on
  // with the user's rights), the file list, then the shortcuts, then (when both succeeded) the
  // registry items, and the permission manager released. The result is the file list's; false
  // without any change when the lock cannot be had.
  //
  // Where the permission manager's service is there for this client, the service installs
  // the file list and the machine's registry items of the signed release (SetSignedRelease)
  // itself, under its own lock; the client then makes the shortcuts and the user's own
  // registry items with its own rights. Without a signed release nothing is installed then.
  bool Install();
  // The description's bytes and signature file as verified by the check: what the service
  // is handed to install.
  void SetSignedRelease(PermissionManager::SignedRelease release) {
    signed_release_ = std::move(release);
  }
  // Where the service installs this client's releases, tells it that the download
  // `temporary_name` has arrived whole, so that it copies it while the client checks it. Called
  // by the download run, before Install.
  void DownloadArrived(const std::string& temporary_name);
  // Where the lock is taken and how long Install waits for it (tests).
  void SetInstallLock(const std::string& application_folder, uint32_t wait_ms) {
    application_folder_ = application_folder;
    install_lock_wait_ms_ = wait_ms;
  }

  // The files to fetch, in download and install order.
  [[nodiscard]] const std::vector<FileEntry>& Files() const { return file_.Files(); }
  [[nodiscard]] size_t FileCount() const { return file_.Files().size(); }
  // The bytes still to fetch (files already complete in the download folder left out).
  [[nodiscard]] uint32_t TotalBytes() const { return file_.TotalBytes(); }

  [[nodiscard]] const DownloadFile& FileList() const { return file_; }
  [[nodiscard]] const DownloadExecute& Executions() const { return execute_; }
  [[nodiscard]] const DownloadService& Services() const { return service_; }
  [[nodiscard]] const DownloadRegistry& RegistryItems() const { return registry_; }
  [[nodiscard]] const DownloadShortcut& Shortcuts() const { return shortcut_; }

 private:
  void ReadSection(const xml::Document& document, DownloadBase& item);
  bool InstallHere();
  bool InstallThroughService();
  // The one installer of this update's service connection, made on first use.
  [[nodiscard]] PermissionManager::IServiceInstaller& ServiceInstaller();

  clientlog::ClientLog& log_;
  PermissionManager::FileManagerFactory& file_managers_;
  PermissionManager::SignedRelease signed_release_;
  std::unique_ptr<PermissionManager::IServiceInstaller> service_installer_;
  PermissionManager::IPermissionManagerActivation* permission_manager_;
  const support::Clock& clock_;
  std::string application_folder_;
  uint32_t install_lock_wait_ms_;
  DownloadFile file_;
  DownloadExecute execute_;
  DownloadService service_;
  DownloadRegistry registry_;
  DownloadShortcut shortcut_;
};

}  // namespace items
