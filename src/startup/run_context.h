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
namespace support {
class XmlNode;
}

namespace startup {

class RunContext {
 public:
  RunContext(const config::ClientConfiguration& configuration, clientlog::ClientLog& log);

  // Sets the run mode, the command line and the show command from the client's command line
  // and logs what it found. After a mode switch only the words that follow it are kept.
  void ParseCommandLine(const std::string& command_line, int32_t show_command);

  // Takes the update type from the UpdateType child of an update description's root ("Silent"
  // wins over "Critical"; a CheckNow run is never made silent) and the restart type from its
  // Restart child. Texts that name neither leave the types as they are.
  void ReadUpdateType(const support::XmlNode& root);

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
};

}  // namespace startup
