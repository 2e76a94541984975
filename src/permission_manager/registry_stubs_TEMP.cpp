// Stand-ins until the registry actions and library loading are merged; removed then.
#include "permission_manager/registry_actions.h"
#include "platform/library.h"

namespace PermissionManager {
bool ApplyRegistryAction(const std::string&, const std::string&, const std::string&) {
  return false;
}
std::string ReadRegistryText(const std::string&, const std::string&) {
  return {};
}
}  // namespace PermissionManager

namespace platform {
RegisterServerOutcome RegisterServer(const std::string&) {
  return RegisterServerOutcome::kNotLoaded;
}
}  // namespace platform
