#include "permission_manager/permission_manager_command.h"

#include <gtest/gtest.h>

namespace PermissionManager {
namespace {

using Action = PermissionManagerAction;

struct Case {
  const char* command_line;
  Action action;
  const char* trimmed_text;
  const char* remainder;
  int32_t has_remainder;
};

TEST(PermissionManagerCommandTest, ParsesSwitchesAsTheDispatcherNeedsThem) {
  const Case cases[] = {
      {"", Action::kNone, "", "", 0},
      {"CheckNow extra", Action::kNone, "CheckNow extra", "", 0},
      // Slashes, hyphens and backslashes go; spaces stay, so a leading space hides the switch.
      {"/PermissionManagerRun", Action::kRun, "PermissionManagerRun", "", 0},
      {"-\\/permissionmanagerRUN", Action::kRun, "permissionmanagerRUN", "", 0},
      {" /PermissionManagerRun", Action::kNone, " /PermissionManagerRun", "", 0},
      {"/PermissionManagerActivate", Action::kActivate, "PermissionManagerActivate", "", 0},
      {"/PermissionManagerCheckInstalled", Action::kCheckInstalled,
       "PermissionManagerCheckInstalled", "", 0},
      // The remainder keeps its letter case and the space before it.
      {"/PermissionManagerInstall C:\\Program Files\\App", Action::kInstall,
       "PermissionManagerInstall C:\\Program Files\\App", " C:\\Program Files\\App", 1},
      {"/PermissionManagerUninstall", Action::kUninstall, "PermissionManagerUninstall", "", 1},
      // The misspelt form is one character longer, and the remainder is cut after it.
      {"/PermissionsManagerInstall D:\\Dir", Action::kInstall, "PermissionsManagerInstall D:\\Dir",
       " D:\\Dir", 1},
      {"--pErMiSsIoNsMaNaGeRuNiNsTaLl x", Action::kUninstall, "pErMiSsIoNsMaNaGeRuNiNsTaLl x", " x",
       1},
      {"/permissionsmanagerrun", Action::kRun, "permissionsmanagerrun", "", 0},
      // Prefix matches: whatever follows the switch word does not matter to the action.
      {"/PermissionManagerRunNow", Action::kRun, "PermissionManagerRunNow", "", 0},
      {"/PermissionManagerInstallX", Action::kInstall, "PermissionManagerInstallX", "X", 1},
      {"/PermissionManager", Action::kNone, "PermissionManager", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    const PermissionManagerCommand command = ParsePermissionManagerCommand(c.command_line);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.trimmed_text, c.trimmed_text);
    EXPECT_EQ(command.remainder, c.remainder);
    EXPECT_EQ(command.has_remainder, c.has_remainder);
  }
}

}  // namespace
}  // namespace PermissionManager
