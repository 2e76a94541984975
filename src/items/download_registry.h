#pragma once

// Registry keys and values that an installation creates, sets or removes as its last step.

#include <string>
#include <vector>

#include "items/download_base.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/system_info.h"

namespace items {

// Which of the entries an Apply carries out.
enum class RegistryScope {
  kAll,
  kUserOwn,      // keys below HKEY_CURRENT_USER and HKEY_CURRENT_CONFIG
  kMachineWide,  // every other key
};

struct RegistryEntry {
  std::string key_path;  // "HKEY_LOCAL_MACHINE\Software\Vendor", hive name first
  std::string action;    // the registry action language: Create, Remove, Delete, Add ...
  std::string value_name;
};

class DownloadRegistry : public DownloadBase {
 public:
  // Keys outside the user's own hives are changed through a manager from `file_managers`.
  DownloadRegistry(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                   PermissionManager::FileManagerFactory& file_managers)
      : system_info_(system_info), log_(log), file_managers_(file_managers) {}
  DownloadRegistry(const DownloadRegistry&) = delete;
  DownloadRegistry& operator=(const DownloadRegistry&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "Registry"; }
  // `context` is the key path of the enclosing Key elements, joined with "\". Always true.
  bool ReadNode(const xml::Node& element, const std::string& context) override;
  // Carries out every entry in list order: keys below HKEY_CURRENT_USER and
  // HKEY_CURRENT_CONFIG directly with the user's rights, all others (a path without a hive
  // name included) through the factory's manager, so through the permission manager where it
  // runs. A failed entry is logged and the next one applied; always true. `context` is unused.
  bool Apply(const std::string& context) override { return ApplyScope(RegistryScope::kAll); }
  // The same for the entries of `scope` only: the permission manager's service writes the
  // machine's keys of a release it installs, the client the user's own. Always true.
  bool ApplyScope(RegistryScope scope);

  [[nodiscard]] const std::vector<RegistryEntry>& Entries() const { return entries_; }

 private:
  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  PermissionManager::FileManagerFactory& file_managers_;
  std::vector<RegistryEntry> entries_;
};

}  // namespace items
