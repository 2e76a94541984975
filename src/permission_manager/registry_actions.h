#pragma once

// The registry half of the file manager: the action language of the Registry section and the
// reading of "HIVE\key\value" paths, carried out with the caller's own rights.

#include <string>
#include <string_view>

#include "platform/registry.h"

namespace PermissionManager {

struct HiveAndKey {
  platform::Hive hive = platform::Hive::kCurrentUser;
  std::string key;          // the path below the hive
  bool named_hive = false;  // false when the path began with no hive name
};

// Splits a leading hive name ("HKEY_LOCAL_MACHINE" and one separator character) off a key path;
// a path that begins with none is taken whole as a key below HKEY_CURRENT_USER.
[[nodiscard]] HiveAndKey SplitHive(std::string_view key_path);

// Carries out one action ("Create", "Remove", "Delete", "Add REG_SZ=...", "Add REG_DWORD=...")
// on the key path and value name ("(Default)" is the default value). Nonzero on success.
[[nodiscard]] bool ApplyRegistryAction(const std::string& key_path, const std::string& value_name,
                                       const std::string& action);

// Reads the value named after the last backslash of `value_path` as "REG_SZ..." text or a
// "REG_DWORD..." number in decimal; empty text otherwise or when it cannot be read.
[[nodiscard]] std::string ReadRegistryText(const std::string& value_path, const std::string& type);

}  // namespace PermissionManager
