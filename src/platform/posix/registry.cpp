/*
 * Gives callers a registry of hives, keys and values on top of SQLite files. A hive selects a
 * database file and a backslash path becomes a list of names; together they resolve to a row id,
 * which a RegistryKey holds with its own open store and the access bits it was asked for. Later
 * reads and writes go straight to that row, after a check of those bits in memory, since the
 * database knows nothing of them. Creating a key also makes the folder, the file and the missing
 * parents, while opening and deleting work only on what exists.
 */
#include "platform/registry.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/posix/registry_store.h"
#include "support/text.h"

namespace platform {

namespace {

struct StoreLocation {
  std::string folder;
  std::string file;
  mode_t folder_mode = 0700;
};

std::string HiveName(Hive hive) {
  switch (hive) {
    case Hive::kClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case Hive::kCurrentConfig:
      return "HKEY_CURRENT_CONFIG";
    case Hive::kCurrentUser:
      return "HKEY_CURRENT_USER";
    case Hive::kLocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case Hive::kUsers:
      return "HKEY_USERS";
  }
  return "HKEY_CURRENT_USER";
}

// An unset variable and an empty one both come back as an empty string, so callers need only test
// empty().
std::string NonEmptyVariable(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string HomeFolder() {
  std::string home = NonEmptyVariable("HOME");
  if (home.empty()) {
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr)
      home = entry->pw_dir;
  }
  return home;
}

// The current user has a database file of its own; the other four hives share the machine file and
// are told apart there by the hive name. With the folder redirected to /tmp/r, kUsers and
// kLocalMachine both give /tmp/r/machine.sqlite and kCurrentUser gives /tmp/r/user.sqlite.
StoreLocation LocationOf(Hive hive) {
  const bool user = hive == Hive::kCurrentUser;
  const std::string redirected = NonEmptyVariable("VELLORO_REGISTRY_DIR");
  if (!redirected.empty()) {
    return {redirected, redirected + (user ? "/user.sqlite" : "/machine.sqlite"), 0700};
  }
  if (!user)
    return {"/var/lib/velloro", "/var/lib/velloro/registry.sqlite", 0755};
  std::string config = NonEmptyVariable("XDG_CONFIG_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (config.empty() || config[0] != '/')
    config = HomeFolder() + "/.config";
  return {config + "/velloro", config + "/velloro/registry.sqlite", 0700};
}

bool MakeFolders(const std::string& folder, mode_t mode) {
  if (folder.empty())
    return false;
  // Makes each prefix in turn: /a/b gives /a, then /a/b. The search starts at 1 so that the
  // leading slash does not yield an empty first part, and at npos substr returns the whole path
  // for the last round.
  for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string part = folder.substr(0, end);
    // An existing folder keeps its mode. EEXIST is also what a plain file of that name gives,
    // which is why the result is checked with stat below.
    if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
      return false;
    if (end == std::string::npos)
      break;
  }
  struct stat info = {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The names of a "\"-separated key path. As RegCreateKeyExW does, empty names between
// separators are passed over, but a path that begins with a separator is refused.
std::optional<std::vector<std::string>> SplitKeyPath(const std::string& path) {
  std::vector<std::string> names;
  if (!path.empty() && path[0] == '\\')
    return std::nullopt;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos)
      end = path.size();
    // Doubled and trailing separators give no name. An empty path gives an empty list, which
    // stands for the root of the hive.
    if (end > start)
      names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

struct OpenedKey {
  std::unique_ptr<posix::RegistryStore> store;
  int64_t key = 0;
};

std::optional<OpenedKey> OpenKey(Hive hive, const std::string& path, uint32_t access, bool create) {
  const std::optional<std::vector<std::string>> names = SplitKeyPath(path);
  if (!names)
    return std::nullopt;
  const StoreLocation location = LocationOf(hive);
  if (create && !MakeFolders(location.folder, location.folder_mode))
    return std::nullopt;
  // Creating needs a writable connection whatever access was asked for, because the schema and the
  // key rows may have to be inserted.
  const bool writable = create || (access & kKeySetValue) != 0;
  std::unique_ptr<posix::RegistryStore> store =
      posix::RegistryStore::Open(location.file, create, writable);
  if (!store)
    return std::nullopt;
  const std::optional<int64_t> key =
      create ? store->CreateKey(HiveName(hive), *names) : store->FindKey(HiveName(hive), *names);
  if (!key)
    return std::nullopt;
  // The store travels with the row id, as the id means something only in that database.
  return OpenedKey{std::move(store), *key};
}

}  // namespace

// Owned through a raw pointer that is null while the key is not open. Two open keys never share a
// connection, even for the same file.
struct RegistryKey::State {
  std::unique_ptr<posix::RegistryStore> store;
  int64_t key = 0;
  uint32_t access = 0;
};

RegistryKey::~RegistryKey() {
  delete state_;
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : state_(other.state_) {
  // Without this both objects would delete the same state.
  other.state_ = nullptr;
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    delete state_;
    state_ = other.state_;
    other.state_ = nullptr;
  }
  return *this;
}

// On failure the result has no state and IsOpen is false. The access bits are kept as asked, so a
// key created without kKeySetValue refuses to set values although its connection can write.
RegistryKey RegistryKey::Create(Hive hive, const std::string& path, uint32_t access) {
  RegistryKey result;
  if (std::optional<OpenedKey> opened = OpenKey(hive, path, access, true)) {
    result.state_ = new State{std::move(opened->store), opened->key, access};
  }
  return result;
}

RegistryKey RegistryKey::Open(Hive hive, const std::string& path, uint32_t access) {
  RegistryKey result;
  if (std::optional<OpenedKey> opened = OpenKey(hive, path, access, false)) {
    result.state_ = new State{std::move(opened->store), opened->key, access};
  }
  return result;
}

bool RegistryKey::IsOpen() const {
  return state_ != nullptr;
}

bool RegistryKey::SetString(const std::string& name, const std::string& value) {
  if (state_ == nullptr || (state_->access & kKeySetValue) == 0)
    return false;
  return state_->store->SetValue(state_->key, name, {posix::kStoredString, value, 0});
}

bool RegistryKey::SetDword(const std::string& name, uint32_t value) {
  if (state_ == nullptr || (state_->access & kKeySetValue) == 0)
    return false;
  return state_->store->SetValue(state_->key, name, {posix::kStoredDword, {}, value});
}

std::optional<std::string> RegistryKey::QueryString(const std::string& name,
                                                    size_t max_units) const {
  if (state_ == nullptr || (state_->access & kKeyQueryValue) == 0)
    return std::nullopt;
  std::optional<posix::StoredValue> value = state_->store->QueryValue(state_->key, name);
  if (!value || value->type != posix::kStoredString)
    return std::nullopt;
  // The limit counts UTF-16 units and includes the terminator: "abc" needs max_units of at least
  // 4, and with 3 the answer is none rather than a cut string.
  if (support::Utf16Length(value->text) + 1 > max_units)
    return std::nullopt;
  return std::move(value->text);
}

std::optional<uint32_t> RegistryKey::QueryDword(const std::string& name) const {
  if (state_ == nullptr || (state_->access & kKeyQueryValue) == 0)
    return std::nullopt;
  const std::optional<posix::StoredValue> value = state_->store->QueryValue(state_->key, name);
  // Types are not converted: a number stored as a string is not found here.
  if (!value || value->type != posix::kStoredDword)
    return std::nullopt;
  return static_cast<uint32_t>(value->number);
}

bool RegistryKey::DeleteValue(const std::string& name) {
  if (state_ == nullptr || (state_->access & kKeySetValue) == 0)
    return false;
  return state_->store->DeleteValue(state_->key, name);
}

bool DeleteKeyTree(Hive hive, const std::string& path) {
  const std::optional<std::vector<std::string>> names = SplitKeyPath(path);
  // An empty path would name the hive itself, so it is refused along with a malformed one.
  if (!names || names->empty())
    return false;
  const StoreLocation location = LocationOf(hive);
  std::unique_ptr<posix::RegistryStore> store =
      posix::RegistryStore::Open(location.file, false, true);
  return store && store->DeleteTree(HiveName(hive), *names);
}

}  // namespace platform
