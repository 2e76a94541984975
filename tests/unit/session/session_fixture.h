#pragma once

// What the session tests share: a record, a log written to a scratch folder and read back, a
// run context and a clock set by hand.

#include <cstdint>
#include <string>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "session/run_context.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace session_test {

// Fills a record text slot with `text` (and zero fill).
void SetSlot(char16_t* slot, size_t units, const std::string& text);
template <size_t N>
void SetSlot(char16_t (&slot)[N], const std::string& text) {
  SetSlot(slot, N, text);
}

// A scratch folder with a log in it, no permission manager, and a record starting all zero.
class SessionFixture {
 public:
  SessionFixture();
  ~SessionFixture();

  // The log's entries so far, as UTF-8.
  [[nodiscard]] std::string LogText() const;

  test_support::ScopedTempFolder folder;
  // Keeps the Linux password key out of the user's own folders.
  test_support::ScopedEnvironment key_file;
  config::ClientConfiguration record{};
  PermissionManager::FileManagerFactory file_managers;
  clientlog::ClientLog log;
  session::RunContext run_context;
  test_support::FakeClock clock;

 private:
  std::string log_path_;
};

}  // namespace session_test
