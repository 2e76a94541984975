#pragma once

// A ClientLog writing to a file in a scratch folder, and its entries read back as UTF-8.

#include <cstdint>
#include <string>

#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "support/test_files.h"

namespace test_support {

// No permission manager answers on this number.
inline constexpr uint32_t kUnusedPermissionManagerNumber = 48213;

// A log file's UTF-16LE text (after its byte-order mark) as UTF-8; "" without the mark.
[[nodiscard]] std::string LogFileText(const std::string& path);

// Follows a log file as it is written: the entries after the point where following began.
class LogFileReader {
 public:
  // From the current end of the file on.
  void Follow(std::string path);
  [[nodiscard]] std::string Entries() const;
  // The entries written since the last call of Fresh (or since following began).
  [[nodiscard]] std::string Fresh();

 private:
  std::string path_;
  size_t start_ = 0;
  size_t seen_ = 0;
};

class CapturedLog {
 public:
  CapturedLog();

  clientlog::ClientLog& log() { return log_; }
  PermissionManager::FileManagerFactory& file_managers() { return file_managers_; }
  // The entries written so far, without the opening block. The first section is written at
  // opening, so every later section starts with its blank line.
  [[nodiscard]] std::string Entries() const { return reader_.Entries(); }
  // The entries written since the last call of Fresh (or since opening).
  [[nodiscard]] std::string Fresh() { return reader_.Fresh(); }

 private:
  ScopedTempFolder folder_;
  PermissionManager::FileManagerFactory file_managers_;
  clientlog::ClientLog log_;
  LogFileReader reader_;
};

}  // namespace test_support
