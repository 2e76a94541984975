/*
 * Runs the permission manager's ServePipe on a background thread inside the test process. The
 * constructor fills in the server's options, starts the thread and then polls the pipe, so that a
 * test can connect once the object exists. The server's callbacks append to vectors that the test
 * reads as copies, both sides under one mutex. Stop sets the named stop event and joins the
 * thread, and the destructor calls it too.
 */
#include "support/test_pipe_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "permission_manager/file_manager_factory.h"
#include "permission_manager/pipe_server.h"
#include "permission_manager/standard_file_management.h"
#include "platform/named_event.h"
#include "platform/named_pipe.h"
#include "platform/process_control.h"
#include "support/path_split.h"
#include "support/text.h"

namespace test_support {

std::string UniqueName(const std::string& prefix) {
  // The process id keeps programs running at the same time apart and the counter keeps calls
  // apart: in process 812 the prefix "A" gives "A812_0", then "A812_1".
  static std::atomic<int> counter{0};
  return prefix + std::to_string(platform::CurrentProcessId()) + "_" + std::to_string(counter++);
}

std::string PeerProgram() {
  return ProgramPath(TestProgramsFolder(), "pipe_peer");
}

uint32_t UniquePermissionManagerNumber() {
  // Process 4321 gets 1000432100 on its first call and 1000432101 on the next. The largest
  // possible result, 1099999999, still fits in 32 bits.
  static std::atomic<uint32_t> counter{0};
  // Far above the numbers vendors pick, and apart for every process and call.
  return 1'000'000'000u + (platform::CurrentProcessId() % 1'000'000u) * 100u + counter++ % 100u;
}

TestPipeServer::TestPipeServer(TestPipeServerOptions options)
    : pipe_name_(options.permission_manager_number ? PermissionManager::PermissionManagerPipeName(
                                                         *options.permission_manager_number)
                                                   : "\\\\.\\pipe\\" + UniqueName("VelloroTest")),
      stop_event_name_(UniqueName("VelloroTestStop")) {
  // The service's folder must be closed to others, whatever the umask made of the scratch one.
  const std::string run = folder_.File("run");
  std::filesystem::create_directory(std::filesystem::u8path(run));
  std::filesystem::permissions(std::filesystem::u8path(run), std::filesystem::perms::owner_all);
  service_folder_ = std::make_unique<ScopedEnvironment>("VELLORO_SERVICE_RUNTIME_DIR", run);

  PermissionManager::PipeServerOptions server;
  server.pipe_name = pipe_name_;
  server.stop_event_name = stop_event_name_;
  const std::optional<platform::ExecutableIdentity> own = platform::OwnExecutable();
  const bool serve_helper = options.serve_helper;
  // Both values are captured by copy because the server calls this long after the constructor's
  // locals are gone. If the program's own identity could not be found, the first half is false and
  // at most the helper is served.
  server.is_trusted_peer = [own, serve_helper](const platform::ExecutableIdentity& peer) {
    return (own && peer == *own) ||
           (serve_helper &&
            support::EqualsIgnoreCase(support::SplitPath(peer.path).name, "pipe_peer"));
  };
  // With as_service set, a maker given in the options is ignored.
  if (!options.as_service) {
    server.serve.make_file_manager = options.make_file_manager ? options.make_file_manager : [] {
      return std::unique_ptr<PermissionManager::IClientFileManager>(
          std::make_unique<PermissionManager::StandardFileManagement>());
    };
  }
  server.serve.obey_farewell = !options.as_service;
  server.serve.make_release_requests = options.make_release_requests;
  server.farewell_only_from = options.farewell_only_from;
  // This callback and the two below capture `this`, so the object must outlive the thread; the
  // join in Stop() sees to that.
  server.report_refusal = [this](const std::string& text) {
    std::lock_guard lock(mutex_);
    refusals_.push_back(text);
  };
  server.serve.end_process = [this](uint32_t code) {
    std::lock_guard lock(mutex_);
    farewells_.push_back(code);
  };
  server.show_error = [this](const std::string& text, uint32_t) {
    std::lock_guard lock(mutex_);
    errors_.push_back(text);
  };
  // Started only now, when the mutex and the vectors that the callbacks use are constructed. The
  // thread works on its own copy of the options.
  thread_ = std::thread([server] { PermissionManager::ServePipe(server); });
  // Listening has begun once the pipe answers.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // After 20 seconds the constructor returns even if the pipe has not answered; whatever the
  // server passed to show_error is then in Errors().
  while (!platform::WaitForPipe(pipe_name_, 100) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

std::vector<std::string> TestPipeServer::Refusals() const {
  std::lock_guard lock(mutex_);
  return refusals_;
}

TestPipeServer::~TestPipeServer() {
  Stop();
}

void TestPipeServer::Stop() {
  // A test may call Stop() itself: the destructor's later call finds the thread already joined and
  // does nothing.
  if (!thread_.joinable())
    return;
  platform::NamedEvent::Outcome outcome{};
  platform::NamedEvent stop = platform::NamedEvent::CreateOrOpen(stop_event_name_, outcome);
  // The event has to be set before the join, which would otherwise wait for a server that nobody
  // told to stop.
  EXPECT_TRUE(stop.Set());
  thread_.join();
}

std::vector<uint32_t> TestPipeServer::Farewells() const {
  std::lock_guard lock(mutex_);
  return farewells_;
}

std::vector<std::string> TestPipeServer::Errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace test_support
