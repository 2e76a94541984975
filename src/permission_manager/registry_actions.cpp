#include "permission_manager/registry_actions.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace PermissionManager {
namespace {

struct HiveName {
  std::string_view name;
  platform::Hive hive;
};

// Examined in this order; the first whose name begins the path wins.
constexpr HiveName kHiveNames[] = {
    {"HKEY_CLASSES_ROOT", platform::Hive::kClassesRoot},
    {"HKEY_CURRENT_CONFIG", platform::Hive::kCurrentConfig},
    {"HKEY_CURRENT_USER", platform::Hive::kCurrentUser},
    {"HKEY_LOCAL_MACHINE", platform::Hive::kLocalMachine},
    {"HKEY_USERS", platform::Hive::kUsers},
};

constexpr size_t kReadStringUnits = 512;

// The text after its first `count` characters (whole UTF-8 sequences); empty when it is shorter.
std::string_view SkipCharacters(std::string_view text, size_t count) {
  size_t pos = 0;
  for (; count > 0 && pos < text.size(); --count) {
    ++pos;
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
      ++pos;
  }
  return count > 0 ? std::string_view() : text.substr(pos);
}

// Leading white space, a sign and decimal digits, as the C runtime reads a number. Text that
// holds no number, or one that fits no 32-bit value, gives 0; negative numbers keep their
// two's-complement bits, as a DWORD written from a signed number does.
uint32_t ParseDword(std::string_view text) {
  size_t pos = text.find_first_not_of(" \t\n\v\f\r");
  if (pos == std::string_view::npos)
    return 0;
  const bool negative = text[pos] == '-';
  if (text[pos] == '-' || text[pos] == '+')
    ++pos;
  int64_t number = 0;
  bool any_digit = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    any_digit = true;
    number = number * 10 + (text[pos] - '0');
    if (number > std::numeric_limits<uint32_t>::max())
      return 0;
  }
  if (!any_digit)
    return 0;
  if (negative) {
    if (number > -static_cast<int64_t>(std::numeric_limits<int32_t>::min()))
      return 0;
    number = -number;
  }
  return static_cast<uint32_t>(number);
}

bool AddValue(const HiveAndKey& target, const std::string& name, const std::string& action) {
  platform::RegistryKey key =
      platform::RegistryKey::Create(target.hive, target.key, platform::kKeyReadWrite);
  if (!key.IsOpen())
    return false;
  // "Add" and one separator, then the type: "REG_SZ" and a separator before a string, or ten
  // characters ("REG_DWORD" and a separator) before a number.
  const std::string_view typed = SkipCharacters(action, 4);
  if (typed.starts_with("REG_SZ")) {
    return key.SetString(name, std::string(SkipCharacters(typed, 7)));
  }
  return key.SetDword(name, ParseDword(SkipCharacters(typed, 10)));
}

}  // namespace

HiveAndKey SplitHive(std::string_view key_path) {
  for (const HiveName& entry : kHiveNames) {
    if (key_path.starts_with(entry.name)) {
      return {entry.hive, std::string(SkipCharacters(key_path, entry.name.size() + 1)), true};
    }
  }
  return {platform::Hive::kCurrentUser, std::string(key_path), false};
}

bool ApplyRegistryAction(const std::string& key_path, const std::string& value_name,
                         const std::string& action) {
  const HiveAndKey target = SplitHive(key_path);
  const std::string name = value_name == "(Default)" ? std::string() : value_name;
  if (action == "Create") {
    return platform::RegistryKey::Create(target.hive, target.key, platform::kKeyReadWrite).IsOpen();
  }
  if (action == "Remove") {
    platform::DeleteKeyTree(target.hive, target.key);
    return true;
  }
  if (action == "Delete") {
    platform::RegistryKey key =
        platform::RegistryKey::Open(target.hive, target.key, platform::kKeyAllAccess);
    if (key.IsOpen())
      key.DeleteValue(name);
    return true;
  }
  if (action.find("Add") != std::string::npos)
    return AddValue(target, name, action);
  return true;
}

std::string ReadRegistryText(const std::string& value_path, const std::string& type) {
  const size_t last_separator = value_path.rfind('\\');
  if (last_separator == std::string::npos)
    return {};
  const bool as_string = type.starts_with("REG_SZ");
  if (!as_string && !type.starts_with("REG_DWORD"))
    return {};
  const HiveAndKey target = SplitHive(std::string_view(value_path).substr(0, last_separator));
  const std::string name = value_path.substr(last_separator + 1);
  const platform::RegistryKey key =
      platform::RegistryKey::Open(target.hive, target.key, platform::kKeyRead);
  if (as_string) {
    return key.IsOpen() ? key.QueryString(name, kReadStringUnits).value_or(std::string())
                        : std::string();
  }
  const uint32_t number = key.IsOpen() ? key.QueryDword(name).value_or(0) : 0;
  return std::to_string(static_cast<int32_t>(number));
}

}  // namespace PermissionManager
