// The finishing step of the update session: the main application is closed, the items are
// installed, the last phase fires, and the main application starts again.

#include "config/client_configuration.h"
#include "items/download_items.h"
#include "log/client_log.h"
#include "session/client_status.h"
#include "session/screen_texts.h"
#include "session/velloro.h"
#include "startup/process_finder.h"
#include "startup/run_context.h"

namespace session {
namespace {

constexpr uint32_t kWaitBeforeRestartMs = 750;
constexpr char kInstallationFailed[] =
    "An error occured during the update process. Check the log file for details and email "
    "support for assistance.";

}  // namespace

// The steps build on each other: a failed installation returns before the last phase, the restart
// and the recording of the version, at a point where the main application has already been closed.
bool Velloro::CompleteUpdate() {
  if (transfer_succeeded == 0)
    return false;
  parts_.log.LogBlankLine();
  parts_.log.LogPair("File transfer status", "Success");
  // Comes before the installation because Windows does not let the file of a running executable be
  // overwritten.
  CloseMainApplication();

  const bool silent = parts_.run_context.update_type == startup::UpdateType::kSilent;
  // In test mode Install is not called and counts as done; the phase, the wait, the restart and
  // the version record still follow.
  const bool installed = test_document_ != 0 || parts_.items.Install();
  if (!installed) {
    if (!silent && parts_.finishing.show_message)
      parts_.finishing.show_message(kInstallationFailed);
    return false;
  }
  (void)parts_.items.RunPhase("OnUpdateProcessComplete");
  Wait(kWaitBeforeRestartMs);
  // The message call returns only once the window is closed, so the restart below waits for the
  // user.
  if (silent) {
    const std::string finished = parts_.screen_texts.SilentFinished();
    if (!finished.empty() && parts_.finishing.show_message)
      parts_.finishing.show_message(finished);
  }
  // The result of the start is ignored: the update is installed by now, and the return value
  // reports just that.
  if (parts_.run_context.restart_type == startup::RestartType::kAutomatic) {
    parts_.log.LogLine("Restarting the main application");
    if (parts_.finishing.relaunch_main_application)
      (void)parts_.finishing.relaunch_main_application();
  }
  // Recorded only after a successful installation, so a failed one leaves the stored version as it
  // was.
  parts_.status.SetApplicationVersion(parts_.status.RemoteVersion());
  return true;
}

void Velloro::CloseMainApplication() {
  if (parts_.run_context.do_not_terminate != 0) {
    parts_.log.LogLine("Not terminating the main application");
    return;
  }
  const std::string name = config::SlotText(parts_.configuration.main_executable);
  if (name.empty())
    return;
  parts_.log.LogPair("Terminating main application", name);
  if (!parts_.finishing.close_process)
    return;
  // A silent update has nobody to ask: it waits until the user has ended the application.
  const bool wait_first = parts_.run_context.update_type == startup::UpdateType::kSilent;
  // Each call closes at most one process, hence the loop. With two instances running, the first
  // two calls give true and the third false, which ends it. The upper bound keeps an application
  // that is started again and again from holding the update here forever.
  for (int call = 0; call < startup::kMaximumCloseCalls; ++call) {
    if (!parts_.finishing.close_process(name, wait_first, startup::kCloseTimeoutMs))
      break;
  }
}

}  // namespace session
