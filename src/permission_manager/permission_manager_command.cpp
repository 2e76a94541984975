/*
 * Turns the text of a command line into a permission-manager action and, for install and
 * uninstall, the text behind the switch word. Matching runs on a lower-case copy with the spelling
 * corrected, while everything handed back is cut from the text as it was typed, so paths keep
 * their letter case.
 */
#include "permission_manager/permission_manager_command.h"

#include <algorithm>
#include <array>

#include "support/text.h"

namespace PermissionManager {
namespace {

constexpr std::string_view kCorrectSpelling = "permissionmanager";
constexpr std::string_view kMisspelling = "permissionsmanager";

struct SwitchWord {
  std::string_view word;
  PermissionManagerAction action;
  bool takes_remainder;
};

// Tested in this order; the first match wins.
constexpr std::array<SwitchWord, 5> kSwitchWords = {{
    {"permissionmanageractivate", PermissionManagerAction::kActivate, false},
    {"permissionmanagerinstall", PermissionManagerAction::kInstall, true},
    {"permissionmanageruninstall", PermissionManagerAction::kUninstall, true},
    {"permissionmanagercheckinstalled", PermissionManagerAction::kCheckInstalled, false},
    {"permissionmanagerrun", PermissionManagerAction::kRun, false},
}};

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a replacement is not scanned again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

PermissionManagerCommand ParsePermissionManagerCommand(std::string_view command_line) {
  PermissionManagerCommand command;
  const size_t start = command_line.find_first_not_of("-/\\");
  command.trimmed_text = start == std::string_view::npos ? "" : command_line.substr(start);

  const std::string lower = support::ToLowerAscii(command.trimmed_text);
  const std::string normalised = ReplaceAll(lower, kMisspelling, kCorrectSpelling);
  // The switch word as written is one character longer when it was spelt with "permissions".
  const size_t spelling_extra = lower.starts_with(kMisspelling) ? 1 : 0;

  // Only the beginning has to match: "PermissionManagerRun now" still gives kRun.
  for (const SwitchWord& candidate : kSwitchWords) {
    if (!normalised.starts_with(candidate.word))
      continue;
    command.action = candidate.action;
    if (candidate.takes_remainder) {
      // "PermissionsManagerInstall C:\x" matches a word of 24 characters; the extra one makes the
      // cut 25, which leaves " C:\x" with its leading space. The min keeps substr from throwing.
      const size_t cut =
          std::min(candidate.word.size() + spelling_extra, command.trimmed_text.size());
      command.remainder = command.trimmed_text.substr(cut);
      command.has_remainder = 1;
    }
    break;
  }
  return command;
}

}  // namespace PermissionManager
