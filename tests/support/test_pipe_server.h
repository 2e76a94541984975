#pragma once

// The real pipe server of the permission manager, run in the test's process on a thread of its
// own, on a pipe and with a stop event whose names no other test uses. On Linux its folder is a
// scratch folder (VELLORO_SERVICE_RUNTIME_DIR). It serves this test program and, when named,
// the pipe_peer helper; farewells are recorded instead of ending the process. By default it
// serves the file requests, which the service refuses, so that their wire format can be tested;
// set up as the service, it refuses them and records each refusal.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/release_requests.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace test_support {

using FileManagerMaker = std::function<std::unique_ptr<PermissionManager::IClientFileManager>()>;

struct TestPipeServerOptions {
  // StandardFileManagement when not set.
  FileManagerMaker make_file_manager{};
  // Whether the pipe_peer helper program is served too.
  bool serve_helper = false;
  // Serves the pipe of this permission manager number rather than one of its own.
  std::optional<uint32_t> permission_manager_number{};
  // As the installed service: no file requests, no farewell, releases installed with this.
  bool as_service = false;
  // As the temporary server of one installation: a farewell ends it only from this process.
  std::optional<uint32_t> farewell_only_from{};
  std::function<std::unique_ptr<PermissionManager::IReleaseRequests>()> make_release_requests{};
};

class TestPipeServer {
 public:
  explicit TestPipeServer(TestPipeServerOptions options = {});
  // Sets the stop event and waits until listening has ended.
  ~TestPipeServer();
  TestPipeServer(const TestPipeServer&) = delete;
  TestPipeServer& operator=(const TestPipeServer&) = delete;

  [[nodiscard]] const std::string& pipe_name() const { return pipe_name_; }
  [[nodiscard]] const std::string& stop_event_name() const { return stop_event_name_; }
  // The exit codes that farewells asked for, in order.
  [[nodiscard]] std::vector<uint32_t> Farewells() const;
  // What listening reported when it ended early.
  [[nodiscard]] std::vector<std::string> Errors() const;
  // The requests refused, as the system's log would get them.
  [[nodiscard]] std::vector<std::string> Refusals() const;
  // Sets the stop event and waits until listening has ended.
  void Stop();

 private:
  ScopedTempFolder folder_;
  std::unique_ptr<ScopedEnvironment> service_folder_;
  std::string pipe_name_;
  std::string stop_event_name_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<uint32_t> farewells_;
  std::vector<std::string> errors_;
  std::vector<std::string> refusals_;
};

// A name no other test program uses: "<prefix><process>_<count>".
[[nodiscard]] std::string UniqueName(const std::string& prefix);
// A permission manager number no other test program uses.
[[nodiscard]] uint32_t UniquePermissionManagerNumber();

// The pipe_peer helper program (tests/helpers).
[[nodiscard]] std::string PeerProgram();

}  // namespace test_support
