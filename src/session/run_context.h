#pragma once

// What this run is: its mode, and the command line and show command handed on to the main
// application. The entry point sets them once, before any other thread starts; everyone else
// only reads them.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/run_types.h"

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}

namespace session {

// The first word of the command lines with which the vendor tool starts test runs.
inline constexpr std::string_view kTestModeWord = "testMode";

// The test document a "testMode" command line names: the text after "testMode" and one more
// character, without leading spaces and quotes and without trailing quotes.
[[nodiscard]] std::string TestDocumentPath(const std::string& command_line);

class RunContext {
 public:
  RunContext(const config::ClientConfiguration& configuration, clientlog::ClientLog& log);

  // Sets the run mode, the command line and the show command from the client's command line
  // and logs what it found. After a mode switch only the words that follow it are kept.
  void ParseCommandLine(const std::string& command_line, int32_t show_command);

  RunMode run_mode = RunMode::kStandard;
  std::string command_line;
  int32_t show_command = 0;
  // Set by the tray menu's Schedule command while a window runs: the scheduler window follows
  // the run.
  std::atomic<int32_t> scheduler_afterwards{0};

 private:
  const config::ClientConfiguration& configuration_;
  clientlog::ClientLog& log_;
};

}  // namespace session
