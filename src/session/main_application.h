#pragma once

// The main application of this client: the program the record names beside the client, which
// the entry point starts, and which an update closes before it installs and restarts after.
// What it logs is the client's; what it does to processes is the host's.

#include <cstdint>
#include <string>

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}
namespace platform {
class HostApplication;
struct ClientPaths;
}  // namespace platform

namespace session {

class RunContext;

// The time an instance has to close after being asked, and how many instances an update closes
// at most (one per host call).
inline constexpr uint32_t kCloseTimeoutMs = 5000;
inline constexpr int kMaximumCloseCalls = 11;

class MainApplication {
 public:
  // The command line and show command of the start come from `run_context` when it starts.
  MainApplication(const config::ClientConfiguration& configuration, clientlog::ClientLog& log,
                  const platform::ClientPaths& paths, const RunContext& run_context,
                  platform::HostApplication& host);

  // The record's main executable, relative to the client folder; empty when it names none.
  [[nodiscard]] const std::string& ExecutableName() const { return executable_name_; }
  // The client folder followed by the executable name.
  [[nodiscard]] const std::string& Path() const { return path_; }

  // True when the record names a main executable and a file or folder is at its path; logs
  // "Main application program not found" when the name is given but nothing is there.
  [[nodiscard]] bool Exists();
  // Starts it with the run's command line and show command and waits until it is idle for
  // input. Fails when it is missing, could not be started (logged) or ended within 250 ms of
  // being idle, as a launcher stub does.
  [[nodiscard]] bool Launch();
  // Starts it again after an update, shown normally; waits for nothing and logs no failed
  // start. True when the system took the start request.
  bool Relaunch();
  // Closes its running instances, one per host call, until none is found or kMaximumCloseCalls
  // calls were made; with `wait_first` each is first waited for until it ends by itself.
  void CloseInstances(bool wait_first);

 private:
  clientlog::ClientLog& log_;
  const RunContext& run_context_;
  platform::HostApplication& host_;
  std::string executable_name_;
  std::string path_;
};

}  // namespace session
