// The client program: the system's host services, the process-wide objects, the run.

#include <exception>
#include <memory>

#include "config/release_key.h"
#include "platform/clock.h"
#include "platform/host_application.h"
#include "platform/message_box.h"
#include "platform/program_entry.h"
#include "platform/system_window_host.h"
#include "startup/client_process.h"
#include "startup/client_run.h"

namespace platform {

int RunClientProgram(const std::string& command_line, int32_t show_command) {
  const std::unique_ptr<HostApplication> application = CreateSystemHostApplication();
  const std::unique_ptr<support::Clock> clock = CreateSystemClock();
  SystemMessageBoxHost message_boxes;
  const std::unique_ptr<window_model::IWindowHost> windows = CreateSystemWindowHost(*clock);
  startup::ClientProcess process(config::LoadClientConfiguration(), ClientPaths::OfThisProcess(),
                                 {*application, *clock, message_boxes, *windows},
                                 config::LoadReleaseKey());
  // Every part reports by results; whatever still escapes ends the run here, said in the log.
  try {
    startup::RunClientProcess(process, command_line, show_command);
  } catch (const std::exception& error) {
    process.log.LogPair("The update client stopped on an unexpected error", error.what());
  } catch (...) {
    process.log.LogLine("The update client stopped on an unexpected error");
  }
  return 0;
}

}  // namespace platform
