// The finishing step of the update session: the main application is closed, the items are
// installed, the last phase fires, and the main application starts again.

#include "items/download_items.h"
#include "items/phases.h"
#include "log/client_log.h"
#include "session/client_status.h"
#include "session/main_application.h"
#include "session/message_display.h"
#include "session/screen_texts.h"
#include "session/update_session.h"
#include "support/clock.h"

namespace session {
namespace {

constexpr uint32_t kWaitBeforeRestartMs = 750;
constexpr char kInstallationFailed[] =
    "An error occured during the update process. Check the log file for details and email "
    "support for assistance.";

}  // namespace

bool Velloro::CompleteUpdate() {
  if (transfer_succeeded == 0)
    return false;
  parts_.log.LogBlankLine();
  parts_.log.LogPair("File transfer status", "Success");
  CloseMainApplication();

  const bool installed = test_document_ != 0 || parts_.items.Install();
  if (!installed) {
    if (!Silent())
      parts_.message_window.Show(kInstallationFailed);
    return false;
  }
  (void)parts_.items.RunPhase(items::kOnUpdateProcessComplete);
  parts_.clock.Sleep(kWaitBeforeRestartMs);
  if (Silent()) {
    const std::string finished = parts_.screen_texts.SilentFinished();
    if (!finished.empty())
      parts_.message_window.Show(finished);
  }
  if (description_.restart_type == RestartType::kAutomatic) {
    parts_.log.LogLine("Restarting the main application");
    (void)parts_.main_application.Relaunch();
  }
  parts_.status.SetApplicationVersion(parts_.status.RemoteVersion());
  return true;
}

void Velloro::CloseMainApplication() {
  if (description_.keep_running != 0) {
    parts_.log.LogLine("Not terminating the main application");
    return;
  }
  const std::string& name = parts_.main_application.ExecutableName();
  if (name.empty())
    return;
  parts_.log.LogPair("Terminating main application", name);
  // A silent update has nobody to ask: it waits until the user has ended the application.
  parts_.main_application.CloseInstances(Silent());
}

}  // namespace session
