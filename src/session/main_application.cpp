/*
 * Finds, starts, restarts and closes the client's main program through the host application, using
 * one path built at construction. Starting and restarting both require that Exists finds the
 * program first.
 */
#include "session/main_application.h"

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "platform/client_paths.h"
#include "platform/file_system.h"
#include "platform/host_application.h"
#include "session/run_context.h"

namespace session {

// The path is built from the name member, which must therefore be initialised before it.
MainApplication::MainApplication(const config::ClientConfiguration& configuration,
                                 clientlog::ClientLog& log, const platform::ClientPaths& paths,
                                 const RunContext& run_context, platform::HostApplication& host)
    : log_(log),
      run_context_(run_context),
      host_(host),
      executable_name_(config::SlotText(configuration.main_executable)),
      path_(paths.client_folder + executable_name_) {}

bool MainApplication::Exists() {
  // Without a name the path is just the client folder, whose attributes would pass the test below.
  if (executable_name_.empty())
    return false;
  if (platform::ReadAttributes(path_) == platform::kInvalidFileAttributes) {
    log_.LogPair("Main application program not found", path_);
    return false;
  }
  return true;
}

bool MainApplication::Launch() {
  if (!Exists())
    return false;
  const platform::LaunchResult result =
      host_.Launch(path_, run_context_.command_line, run_context_.show_command);
  if (result.outcome == platform::LaunchOutcome::kRefused) {
    log_.LogError("File launch failed with error", result.error);
    return false;
  }
  // An outcome that is neither refused nor running gives false without a log entry.
  return result.outcome == platform::LaunchOutcome::kRunning;
}

bool MainApplication::Relaunch() {
  if (!Exists())
    return false;
  return host_.Relaunch(path_, run_context_.command_line);
}

void MainApplication::CloseInstances(bool wait_first) {
  // Each call that returns true leads to another; the limit ends the loop if the host never
  // returns false.
  for (int call = 0; call < kMaximumCloseCalls; ++call) {
    if (!host_.CloseInstance(path_, wait_first, kCloseTimeoutMs))
      return;
  }
}

}  // namespace session
