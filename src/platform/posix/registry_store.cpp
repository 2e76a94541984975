/*
 * Stores registry keys and values as rows of one SQLite database. A key path is resolved by
 * walking from the root row of its hive down through child rows, one query a level, and the row id
 * found is what the value operations take. Changes run inside a Transaction that rolls back unless
 * it was committed, so an early return leaves the file as it was. The tables are made only on the
 * way through CreateKey; on a database without them the other operations fail at their first
 * statement.
 */
#include "platform/posix/registry_store.h"

#include <sqlite3.h>

namespace platform::posix {
namespace {

// Long enough for another process to finish a burst of changes.
constexpr int kBusyTimeoutMs = 10000;

// A UNIQUE index treats nulls as distinct, so registry_keys_child does not prevent two root rows
// for a hive; the lookup before the insert in CreateKey does. AUTOINCREMENT keeps the id of a
// deleted key from being given to a new one, so an old id held by a caller cannot come to mean
// another key. The data column has no type, so text and integers stay as they were bound.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS registry_keys (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  hive TEXT NOT NULL COLLATE NOCASE,
  parent INTEGER REFERENCES registry_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE);
CREATE UNIQUE INDEX IF NOT EXISTS registry_keys_child ON registry_keys(parent, name);
CREATE TABLE IF NOT EXISTS registry_values (
  key INTEGER NOT NULL REFERENCES registry_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data,
  PRIMARY KEY (key, name));
)sql";

}  // namespace

// A statement that fails to prepare stays null: Bind then does nothing and Step returns an error,
// so callers need to check only Step. Number and Text may be used only after Step returned
// SQLITE_ROW.
class RegistryStore::Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement_);
      statement_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, const std::string& text) {
    if (statement_ != nullptr) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the string need not outlive the call.
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
    }
    return *this;
  }
  Statement& Bind(int index, int64_t number) {
    if (statement_ != nullptr)
      sqlite3_bind_int64(statement_, index, number);
    return *this;
  }
  Statement& Bind(int index, std::optional<int64_t> number) {
    if (statement_ != nullptr && !number)
      sqlite3_bind_null(statement_, index);
    // The number goes to the int64_t overload; an empty optional has already been bound as null.
    return number ? Bind(index, *number) : *this;
  }

  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return statement_ == nullptr ? SQLITE_ERROR : sqlite3_step(statement_); }
  int64_t Number(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) {
    // The text is fetched before its byte count, because fetching it may convert the column and
    // change the count. A null column gives an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text == nullptr ? std::string()
                           : std::string(text, sqlite3_column_bytes(statement_, column));
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE takes the write lock up front, so the busy time-out covers every wait and two
// writers never deadlock upgrading a read lock.
class RegistryStore::Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {
    began_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Also rolls back after a failed COMMIT, which would otherwise leave the transaction and its
  // write lock in place for the life of the connection.
  ~Transaction() {
    if (began_ && !committed_)
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  [[nodiscard]] bool began() const { return began_; }
  [[nodiscard]] bool Commit() {
    committed_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    return committed_;
  }

 private:
  sqlite3* db_;
  bool began_ = false;
  bool committed_ = false;
};

RegistryStore::~RegistryStore() {
  sqlite3_close(db_);
}

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::string& file, bool create,
                                                   bool writable) {
  int flags = writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
  // `create` has no effect on a read-only open.
  if (writable && create)
    flags |= SQLITE_OPEN_CREATE;
  sqlite3* db = nullptr;
  // SQLITE_OPEN_NOFOLLOW refuses a path that goes through a symbolic link. SQLite may hand out a
  // connection even when opening fails, so it is closed on that path too.
  if (sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // SQLite sets this per connection. Without it, deleting a key would leave its subkeys and values
  // behind, and a value could be written to a deleted key.
  sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  return std::unique_ptr<RegistryStore>(new RegistryStore(db));
}

// Harmless to repeat, since each statement has IF NOT EXISTS. CreateKey calls it inside its
// transaction, so the tables roll back with everything else.
bool RegistryStore::EnsureSchema() {
  return sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<int64_t> RegistryStore::FindChild(std::optional<int64_t> parent,
                                                const std::string& hive, const std::string& name) {
  // With no parent the root row is looked up by hive alone and `name` plays no part.
  Statement select(db_, parent ? "SELECT id FROM registry_keys WHERE parent = ?1 AND name = ?2"
                               : "SELECT id FROM registry_keys WHERE parent IS NULL AND hive = ?3");
  if (parent)
    select.Bind(1, *parent).Bind(2, name);
  else
    select.Bind(3, hive);
  if (select.Step() != SQLITE_ROW)
    return std::nullopt;
  return select.Number(0);
}

std::optional<int64_t> RegistryStore::InsertKey(std::optional<int64_t> parent,
                                                const std::string& hive, const std::string& name) {
  Statement insert(db_, "INSERT INTO registry_keys (hive, parent, name) VALUES (?1, ?2, ?3)");
  insert.Bind(1, hive).Bind(2, parent).Bind(3, name);
  if (insert.Step() != SQLITE_DONE)
    return std::nullopt;
  // The row id is kept per connection, so inserts by other processes do not disturb it.
  return sqlite3_last_insert_rowid(db_);
}

std::optional<int64_t> RegistryStore::FindKey(const std::string& hive,
                                              const std::vector<std::string>& names) {
  std::optional<int64_t> key = FindChild(std::nullopt, hive, "");
  // Stops at the first name that is missing; an empty list gives the root row.
  for (size_t i = 0; key && i < names.size(); ++i)
    key = FindChild(key, hive, names[i]);
  return key;
}

std::optional<int64_t> RegistryStore::CreateKey(const std::string& hive,
                                                const std::vector<std::string>& names) {
  // One transaction covers the whole walk, so no other writer can add the same child between the
  // lookup and the insert, and a failure part way leaves no half-made path. For A, B, C where A
  // exists, only B and C are inserted.
  Transaction transaction(db_);
  if (!transaction.began() || !EnsureSchema())
    return std::nullopt;
  std::optional<int64_t> key = FindChild(std::nullopt, hive, "");
  if (!key)
    key = InsertKey(std::nullopt, hive, "");
  for (size_t i = 0; key && i < names.size(); ++i) {
    std::optional<int64_t> child = FindChild(key, hive, names[i]);
    key = child ? child : InsertKey(key, hive, names[i]);
  }
  if (!key || !transaction.Commit())
    return std::nullopt;
  return key;
}

bool RegistryStore::DeleteTree(const std::string& hive, const std::vector<std::string>& names) {
  if (names.empty())
    return false;
  Transaction transaction(db_);
  if (!transaction.began())
    return false;
  // Looked up under the write lock, so the key cannot change before it is deleted. Its subkeys and
  // values go by the cascade.
  const std::optional<int64_t> key = FindKey(hive, names);
  if (!key)
    return false;
  Statement remove(db_, "DELETE FROM registry_keys WHERE id = ?1");
  remove.Bind(1, *key);
  return remove.Step() == SQLITE_DONE && transaction.Commit();
}

bool RegistryStore::SetValue(int64_t key, const std::string& name, const StoredValue& value) {
  Transaction transaction(db_);
  if (!transaction.began())
    return false;
  // Type and data are replaced together, so a string value can become a number. Names that differ
  // only in ASCII case are the same value, which keeps its first spelling.
  Statement upsert(
      db_,
      "INSERT INTO registry_values (key, name, type, data) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  upsert.Bind(1, key).Bind(2, name).Bind(3, static_cast<int64_t>(value.type));
  if (value.type == kStoredDword)
    upsert.Bind(4, value.number);
  else
    upsert.Bind(4, value.text);
  // A key deleted since it was opened fails the reference to it, as a stale handle would.
  return upsert.Step() == SQLITE_DONE && transaction.Commit();
}

std::optional<StoredValue> RegistryStore::QueryValue(int64_t key, const std::string& name) {
  Statement select(db_, "SELECT type, data FROM registry_values WHERE key = ?1 AND name = ?2");
  select.Bind(1, key).Bind(2, name);
  if (select.Step() != SQLITE_ROW)
    return std::nullopt;
  StoredValue value;
  value.type = static_cast<uint32_t>(select.Number(0));
  if (value.type == kStoredDword)
    value.number = select.Number(1);
  else
    value.text = select.Text(1);
  return value;
}

bool RegistryStore::DeleteValue(int64_t key, const std::string& name) {
  Transaction transaction(db_);
  if (!transaction.began())
    return false;
  Statement remove(db_, "DELETE FROM registry_values WHERE key = ?1 AND name = ?2");
  remove.Bind(1, key).Bind(2, name);
  // A DELETE that matches nothing still ends in SQLITE_DONE, so the row count tells whether the
  // value existed.
  return remove.Step() == SQLITE_DONE && sqlite3_changes(db_) > 0 && transaction.Commit();
}

}  // namespace platform::posix
