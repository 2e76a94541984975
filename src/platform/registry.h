#pragma once

// The registry. Windows: the real one. Linux: a store of hives, keys and values kept in two
// SQLite files, one per user (HKEY_CURRENT_USER) and one per machine (every other hive), written
// in transactions so that two writers are safe. Key and value names compare without regard to
// letter case, as on Windows. $VELLORO_REGISTRY_DIR redirects both files (user.sqlite and
// machine.sqlite there); the defaults are $XDG_CONFIG_HOME/velloro/registry.sqlite (or
// ~/.config/...) and /var/lib/velloro/registry.sqlite.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class Hive : uint32_t { kClassesRoot, kCurrentConfig, kCurrentUser, kLocalMachine, kUsers };

// Access masks as the registry takes them. A key opened without kKeyQueryValue cannot be read
// and one without kKeySetValue cannot be changed, on both targets.
inline constexpr uint32_t kKeyQueryValue = 0x0001;
inline constexpr uint32_t kKeySetValue = 0x0002;
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyReadWrite = 0x2001F;  // KEY_READ | KEY_WRITE (131103)
inline constexpr uint32_t kKeyAllAccess = 0xF003F;

// An open key. Move-only; closes on destruction.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Key paths separate their names with "\" only ("/" is an ordinary character of a name) and
  // may not begin with one.
  // Creates the key with its missing parents, or opens it (RegCreateKeyExW).
  [[nodiscard]] static RegistryKey Create(Hive hive, const std::string& path, uint32_t access);
  // Opens an existing key (RegOpenKeyExW).
  [[nodiscard]] static RegistryKey Open(Hive hive, const std::string& path, uint32_t access);

  [[nodiscard]] bool IsOpen() const;
  // An empty name is the key's default value.
  [[nodiscard]] bool SetString(const std::string& name, const std::string& value);
  [[nodiscard]] bool SetDword(const std::string& name, uint32_t value);
  // A string value of at most `max_units` UTF-16 units including its terminator; none when the
  // value is missing, of another type or longer.
  [[nodiscard]] std::optional<std::string> QueryString(const std::string& name,
                                                       size_t max_units) const;
  [[nodiscard]] std::optional<uint32_t> QueryDword(const std::string& name) const;
  bool DeleteValue(const std::string& name);

 private:
  struct State;
  State* state_ = nullptr;
};

// Deletes a key with all its subkeys and values. False when it did not exist or was not removed.
// An empty path (the hive itself) is refused: it would empty the whole hive.
bool DeleteKeyTree(Hive hive, const std::string& path);

}  // namespace platform
