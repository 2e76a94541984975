#include "items/download_registry.h"

#include <memory>
#include <string_view>

#include "items/item_node_list.h"
#include "permission_manager/standard_file_management.h"

namespace items {
namespace {

// From an empty path, "HKEY_CURRENT_USER" gives "\HKEY_CURRENT_USER", and "Software" below that
// gives "\HKEY_CURRENT_USER\Software".
std::string KeyBelow(const std::string& key_path, const std::string& name) {
  std::string below = key_path;
  below += '\\';
  below += name;
  return below;
}

// The user's own hives need no rights the user lacks, so they never take the detour through
// the permission manager.
bool IsUserKey(std::string_view key_path) {
  return key_path.starts_with("HKEY_CURRENT_USER") || key_path.starts_with("HKEY_CURRENT_CONFIG");
}

}  // namespace

bool DownloadRegistry::ReadNode(const xml::Node& element, const std::string& context) {
  const uint32_t os_bit = system_info_.OsBit();
  ItemNodeList keys(os_bit, log_);
  keys.Select(element, "Key");
  while (keys.Next()) {
    const std::string name = keys.Attribute("Name");
    if (!name.empty())
      ReadNode(keys.Current(), KeyBelow(context, name));
  }
  // The join above puts a "\" in front of the outermost name.
  const size_t start = context.find_first_not_of(" \\");
  const std::string key_path = start == std::string::npos ? std::string() : context.substr(start);
  ItemNodeList values(os_bit, log_);
  values.Select(element, "Value");
  while (values.Next())
    entries_.push_back({key_path, values.Attribute("Action"), values.Attribute("Name")});
  return true;
}

bool DownloadRegistry::ApplyScope(RegistryScope scope) {
  PermissionManager::StandardFileManagement user_manager;
  const std::unique_ptr<PermissionManager::IClientFileManager> system_manager =
      file_managers_.GetFileManager();
  for (const RegistryEntry& entry : entries_) {
    const bool user_key = IsUserKey(entry.key_path);
    if ((scope == RegistryScope::kUserOwn && !user_key) ||
        (scope == RegistryScope::kMachineWide && user_key)) {
      continue;
    }
    PermissionManager::IClientFileManager& manager = user_key ? user_manager : *system_manager;
    if (manager.WriteRegistryValue(entry.key_path, entry.value_name, entry.action)) {
      log_.LogPair("Updated registry", entry.key_path);
    } else {
      log_.LogPair2(
          user_key ? "Unable to update user registry" : "Unable to update system registry",
          entry.action + "; " + entry.value_name, entry.key_path);
    }
  }
  return true;
}

}  // namespace items
