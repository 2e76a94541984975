#pragma once

// The permission-manager switches of the command line ("/PermissionManagerInstall" and its
// kin), as the entry point and the permission manager's dispatcher read them.

#include <cstdint>
#include <string>
#include <string_view>

namespace PermissionManager {

enum class PermissionManagerAction : int32_t {
  kNone = 0,
  kInstall = 1,
  kUninstall = 2,
  kCheckInstalled = 3,
  kRun = 4,
  kActivate = 5,
};

struct PermissionManagerCommand {
  PermissionManagerAction action = PermissionManagerAction::kNone;
  // The command line without its leading "-", "/" and "\", letter case unchanged.
  std::string trimmed_text;
  // For install and uninstall: what follows the switch word, letter case unchanged.
  std::string remainder;
  int32_t has_remainder = 0;
};

// Switch words match at the first character without regard to letter case; the misspelt
// "permissionsmanager" is accepted for "permissionmanager".
[[nodiscard]] PermissionManagerCommand ParsePermissionManagerCommand(std::string_view command_line);

}  // namespace PermissionManager
