#pragma once

// One SQLite file of registry hives. Keys form a tree per hive (a root row with no parent and an
// empty name, then named children); values hang off keys. Names compare without regard to ASCII
// letter case. Every change runs in its own IMMEDIATE transaction with a busy time-out, so two
// processes can write the same file at once; a file that is not a store fails every operation.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace platform::posix {

inline constexpr uint32_t kStoredString = 1;  // REG_SZ
inline constexpr uint32_t kStoredDword = 4;   // REG_DWORD

struct StoredValue {
  uint32_t type = 0;
  std::string text;
  int64_t number = 0;
};

class RegistryStore {
 public:
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Opens the file; with `create` makes the file (not its folder) when it is missing, otherwise
  // a missing file fails. `writable` false opens for reading only.
  [[nodiscard]] static std::unique_ptr<RegistryStore> Open(const std::string& file, bool create,
                                                           bool writable);

  // The key's row id, creating the key and its missing parents.
  [[nodiscard]] std::optional<int64_t> CreateKey(const std::string& hive,
                                                 const std::vector<std::string>& names);
  [[nodiscard]] std::optional<int64_t> FindKey(const std::string& hive,
                                               const std::vector<std::string>& names);
  // Removes the key with its subkeys and values; false when it does not exist.
  [[nodiscard]] bool DeleteTree(const std::string& hive, const std::vector<std::string>& names);

  // False when the key no longer exists.
  [[nodiscard]] bool SetValue(int64_t key, const std::string& name, const StoredValue& value);
  [[nodiscard]] std::optional<StoredValue> QueryValue(int64_t key, const std::string& name);
  // False when there was no such value.
  [[nodiscard]] bool DeleteValue(int64_t key, const std::string& name);

 private:
  explicit RegistryStore(sqlite3* db) : db_(db) {}

  class Transaction;
  class Statement;

  [[nodiscard]] bool EnsureSchema();
  [[nodiscard]] std::optional<int64_t> FindChild(std::optional<int64_t> parent,
                                                 const std::string& hive, const std::string& name);
  [[nodiscard]] std::optional<int64_t> InsertKey(std::optional<int64_t> parent,
                                                 const std::string& hive, const std::string& name);

  sqlite3* db_;
};

}  // namespace platform::posix
