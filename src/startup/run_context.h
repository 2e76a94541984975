#pragma once

// What this run is: its mode, the command line passed on to the main application, and the
// update and restart types the update description chose. Other parts read the fields directly;
// each is a single 32-bit value or is written before its readers start.

#include <atomic>
#include <cstdint>
#include <string>

#include "startup/run_modes.h"

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}
namespace platform {
class XmlNode;
}

namespace startup {

class RunContext {
 public:
  // The main application sits in `client_folder` (ending with a separator); empty for the
  // folder of the running client.
  RunContext(const config::ClientConfiguration& configuration, clientlog::ClientLog& log,
             std::string client_folder = {});

  // Sets the run mode, the command line and the show command from the client's command line
  // and logs what it found. After a mode switch only the words that follow it are kept.
  void ParseCommandLine(const std::string& command_line, int32_t show_command);

  // Takes the update type from the UpdateType child of an update description's root ("Silent"
  // wins over "Critical"; a CheckNow run is never made silent) and the restart type from its
  // Restart child. Texts that name neither leave the types as they are.
  void ReadUpdateType(const platform::XmlNode& root);

  // The client folder followed by the record's main executable name, found on first use.
  [[nodiscard]] const std::string& MainApplicationPath();
  // True when the record names a main executable and a file or folder is at its path; logs
  // "Main application program not found" when the name is given but nothing is there.
  [[nodiscard]] bool MainApplicationExists();
  // Starts the main application with the command line and show command of this run and waits
  // until it is idle for input (at most 10 s). Fails when it is missing, could not be started
  // (logged) or ended within 250 ms of being idle, as a launcher stub does.
  [[nodiscard]] bool LaunchMainApplication();
  // Starts the main application again after an update, shown normally; waits for nothing and
  // logs no failed start. True when the system took the start request.
  bool RelaunchMainApplication();

  RunMode run_mode = RunMode::kStandard;
  RestartType restart_type = RestartType::kAsk;
  UpdateType update_type = UpdateType::kNormal;
  int32_t do_not_terminate = 0;
  std::string command_line;
  int32_t show_command = 0;
  std::atomic<int32_t> scheduler_afterwards{0};
  std::atomic<int32_t> check_done{0};

 private:
  const config::ClientConfiguration& configuration_;
  clientlog::ClientLog& log_;
  std::string client_folder_;
  std::string main_application_path_;
};

}  // namespace startup
