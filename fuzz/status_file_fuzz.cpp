// Reads arbitrary bytes as the client status file, uses every value the way a run does, writes
// the file back and reads it again: whatever was read must survive the round trip unchanged.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "session/client_status.h"
#include "session/run_context.h"
#include "support/clock.h"

namespace {

class FixedClock final : public support::Clock {
 public:
  [[nodiscard]] std::optional<uint32_t> NowMs() const override { return 0; }
  [[nodiscard]] int64_t SecondsSince1970() const override { return 1'700'000'000; }
  [[nodiscard]] support::LocalTime LocalNow() const override { return {}; }
  void Sleep(uint32_t) const override {}
};

struct Values {
  std::string version, proxy_user, proxy_password, website_user, website_password;
  int32_t box_state = 0;
  bool operator==(const Values&) const = default;
  // A line longer than the writer takes is left out of the file.
  [[nodiscard]] bool Writable() const {
    for (const std::string* text :
         {&version, &proxy_user, &proxy_password, &website_user, &website_password}) {
      if (text->size() > 200)
        return false;
    }
    return true;
  }
};

std::string ScratchFolder() {
  static const std::string folder = [] {
    const std::string path = std::filesystem::temp_directory_path().string() + "/status-fuzz-" +
                             std::to_string(getpid()) + "/";
    std::filesystem::create_directories(path);
    // Passwords are unprotected with a key of the fuzzer's own, never the user's.
    setenv("VELLORO_KEY_FILE", (path + "secret.key").c_str(), 1);
    return path;
  }();
  return folder;
}

Values ReadValues(session::ClientStatus& status, bool& checks) {
  checks = status.ShouldCheck();
  Values values;
  values.version = status.CurrentVersion();
  values.proxy_user = status.ProxyUser();
  values.proxy_password = status.ProxyPassword();
  values.website_user = status.WebsiteUser();
  values.website_password = status.WebsitePassword();
  values.box_state = status.PostponeBoxState();
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = ScratchFolder();
  const std::string path = folder + session::kDefaultStatusFileName;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  config::ClientConfiguration record{};
  record.check_frequency = 5;
  PermissionManager::FileManagerFactory file_managers(
      48299, [](const std::string&, uint32_t) { return false; });
  clientlog::ClientLog log(file_managers);
  session::RunContext run_context(record, log);
  run_context.run_mode = session::RunMode::kCheckNow;
  const FixedClock clock;

  bool first_checks = false;
  Values first;
  {
    session::ClientStatus status(record, log, file_managers, run_context, folder, clock);
    first = ReadValues(status, first_checks);
  }
  bool second_checks = false;
  session::ClientStatus again(record, log, file_managers, run_context, folder, clock);
  const Values second = ReadValues(again, second_checks);
  // A file that could not be read is replaced by a fresh one; anything else reads back.
  if (!second_checks || (first_checks && first.Writable() && !(first == second)))
    abort();
  return 0;
}
