#pragma once

// What the permission manager's service does for a client: it takes a release only when the
// vendor's key in the service's own executable signed it, it has not expired, it names this
// product and it is not older than the release the service installed last; then it installs
// that release itself, with the installation code the client uses, into the machine-wide
// folders the release names. The client's downloads are only read, and only copies the
// service made and checked (size and SHA-256 of every byte) are installed. The journal, the
// backups and the lock are the service's; so is the repair of an installation it was stopped
// in. A user's own folders, files and registry are the client's business, not the service's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/client_configuration.h"
#include "config/release_key.h"
#include "items/directory_tags.h"
#include "items/download_file.h"
#include "items/file_entry.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "permission_manager/release_requests.h"
#include "platform/client_paths.h"
#include "platform/system_info.h"
#include "service/service_folders.h"
#include "service/staging_ahead.h"
#include "support/clock.h"
#include "xml/document.h"

namespace service {

// What the service's process gives every connection's installation.
struct ServiceContext {
  const config::ClientConfiguration& record;
  const config::ReleaseKey& release_key;
  // Of the service's own executable: its folder is the application's.
  const platform::ClientPaths& paths;
  platform::SystemInfo& system_info;
  const support::Clock& clock;
  // Where the service keeps its folders (platform::DefaultServiceStateRoot()).
  std::string state_root;
  // How long an installation waits for another one in the application's folder.
  uint32_t install_lock_wait_ms;
};

// Undoes what an installation the service was stopped in left behind, from its own journal,
// before it serves anyone; its log entries, empty when there was nothing to do.
[[nodiscard]] std::string RepairStoppedServiceInstallation(const ServiceContext& context);

class ReleaseInstallation final : public PermissionManager::IReleaseRequests {
 public:
  explicit ReleaseInstallation(const ServiceContext& context);
  ~ReleaseInstallation() override;

  [[nodiscard]] std::string TakeRelease(std::string_view description,
                                        std::string_view signature) override;
  [[nodiscard]] std::string StageAhead(const std::string& download_folder,
                                       const std::string& file_name) override;
  [[nodiscard]] PermissionManager::InstallOutcome Install(
      const std::string& download_folder) override;

 private:
  // The description when the vendor's key signed exactly these bytes and its content passes
  // the signed release's checks; none, with the reason in the captured log, otherwise.
  [[nodiscard]] std::optional<xml::Document> Verified(std::string_view description,
                                                      std::string_view signature);
  // Refusals of the release's content; empty when it may be installed.
  [[nodiscard]] std::string CheckContent(const xml::Document& document);
  bool InstallTaken(const std::string& download_folder);
  // The staging folder, empty, once a stopped installation is put back; none (logged) when
  // that cannot be.
  [[nodiscard]] std::optional<ServiceFolders> FreshStaging();
  // The service's directory tags: the machine's folders; a user's own one is noted and has
  // no path.
  [[nodiscard]] items::DirTagTranslator MachineTags();
  // False (logged) when the file list names a user's own folder.
  [[nodiscard]] bool ReadFileList(items::DownloadFile& files);
  // Every file of the list copied from the downloads and checked; false (logged) at the first
  // that is not the release's.
  [[nodiscard]] bool StageAll(const std::vector<items::FileEntry>& files,
                              const std::string& download_folder, const ServiceFolders& folders);
  void ReportNotReleased(const items::FileEntry& entry, const std::string& refusal);

  const ServiceContext& context_;
  // The service's installations act with its own rights and never through a pipe.
  PermissionManager::FileManagerFactory file_managers_;
  // Never opened: its entries are kept for the client.
  clientlog::ClientLog log_;
  std::optional<xml::Document> release_;
  // The copies made ahead for the release taken.
  std::unique_ptr<StagingAhead> ahead_;
  std::string release_version_;
  bool user_folder_named_ = false;
};

}  // namespace service
