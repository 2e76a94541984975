#pragma once

// What the item tests share: a real log in a scratch folder read back as text, a system whose
// Windows version the test chooses, and documents made from text.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/client_paths.h"
#include "platform/system_facts.h"
#include "platform/system_info.h"
#include "support/host_fakes.h"
#include "support/test_files.h"
#include "xml/document.h"

namespace items_test {

inline const platform::OsVersion kWindows2000{platform::OsPlatform::kWindowsNt, 5, 0, ""};
inline const platform::OsVersion kWindowsXp{platform::OsPlatform::kWindowsNt, 5, 1, ""};
inline const platform::OsVersion kWindowsVista{platform::OsPlatform::kWindowsNt, 6, 0, ""};
inline const platform::OsVersion kWindows7{platform::OsPlatform::kWindowsNt, 6, 1, ""};
inline const platform::OsVersion kLinux{platform::OsPlatform::kOther, 6, 1, "Linux 6.1.0"};

// The text as an attribute value.
[[nodiscard]] std::string Escaped(const std::string& text);

class ItemTest : public testing::Test {
 protected:
  ItemTest();

  // The system the items see; set before the first item reads.
  void UseOs(const platform::OsVersion& version) { os_version_ = version; }

  // Where the log stands now, for LogSince.
  [[nodiscard]] size_t LogMark();
  // What was logged after `mark`.
  [[nodiscard]] std::string LogSince(size_t mark);

  // A document of the text; the test fails when it does not load.
  [[nodiscard]] xml::Document Document(const std::string& xml);
  // The document element of a document made of the text.
  [[nodiscard]] xml::Node Root(const std::string& xml);

  test_support::ScopedTempFolder folder_;
  PermissionManager::FileManagerFactory file_managers_{
      48214, [](const std::string&, uint32_t) { return false; }};
  clientlog::ClientLog log_{file_managers_};
  platform::OsVersion os_version_ = kWindowsXp;
  platform::SystemInfo system_info_{Queries()};
  // The client whose folder "<ApplicationDir>" names: this test program.
  const platform::ClientPaths client_paths_ = platform::ClientPaths::OfThisProcess();
  // The items' waits return at once and are recorded.
  test_support::FakeClock clock_;

 private:
  [[nodiscard]] platform::SystemFactQueries Queries() {
    platform::SystemFactQueries queries;
    queries.os_version = [this] { return os_version_; };
    return queries;
  }

  std::string log_path_;
  std::optional<xml::Document> last_document_;
};

// "\t" + line + "\r\n" for each line: how log lines read back.
[[nodiscard]] std::string LogLines(std::initializer_list<std::string> lines);

}  // namespace items_test
