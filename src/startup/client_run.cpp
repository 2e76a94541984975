#include "startup/client_run.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "items/file_version.h"
#include "platform/platform_session.h"
#include "platform/system_facts.h"
#include "session/client_status.h"
#include "session/screen_texts.h"
#include "session/velloro.h"
#include "startup/client_process.h"
#include "startup/instance_mutex.h"
#include "startup/permission_manager_command.h"
#include "support/text.h"

namespace startup {
namespace {

constexpr std::string_view kTestModeWord = "testMode";

// Where the wizard will take over.
constexpr char kWizardNotBuilt[] = "The update wizard is not available in this client";

void FillDefaultHooks(ClientProcess& process, ClientRunHooks& hooks) {
  if (!hooks.dispatch_permission_manager)
    hooks.dispatch_permission_manager = [](const std::string&) { return false; };
  if (!hooks.remove_scheduled_check)
    hooks.remove_scheduled_check = [] {};
  if (!hooks.show_message)
    hooks.show_message = [&process](const std::string& text) { process.log.LogLine(text); };
  if (!hooks.launch_main_application) {
    hooks.launch_main_application = [&process] {
      return process.run_context.LaunchMainApplication();
    };
  }
  if (!hooks.sleep) {
    hooks.sleep = [](uint32_t milliseconds) {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
  }
}

void LaunchMainApplication(ClientProcess& process, ClientRunHooks& hooks) {
  if (!hooks.launch_main_application())
    process.log.LogPair("Unable to launch", process.run_context.MainApplicationPath());
}

bool RunPermissionManagerTasks(ClientProcess& process, const std::string& command_line,
                               ClientRunHooks& hooks) {
  if (!hooks.dispatch_permission_manager(std::string(command_line)))
    return false;
  process.log.LogSection("Permission manager tasks invoked");
  if (ParsePermissionManagerCommand(command_line).action == PermissionManagerAction::kUninstall)
    hooks.remove_scheduled_check();
  return true;
}

// One retry after a second, or after eleven in CheckBackground mode, when another client of
// the same name runs.
bool TakeInstanceMutex(ClientProcess& process, InstanceMutex& mutex, ClientRunHooks& hooks) {
  if (mutex.TryTake())
    return true;
  process.log.LogLine("Instance already exists");
  hooks.sleep(kInstanceRetryWaitMs);
  if (process.run_context.run_mode == RunMode::kCheckBackground)
    hooks.sleep(kBackgroundExtraWaitMs);
  if (mutex.TryTake())
    return true;
  mutex.Release();
  if (process.run_context.run_mode == RunMode::kCheckNow)
    hooks.show_message(process.screen_texts.UpdateNotNeeded());
  return false;
}

// The test document named after "testMode" and one more character, without quotes.
std::string TestDocumentPath(const std::string& command_line) {
  std::string path = command_line.size() > 9 ? command_line.substr(9) : std::string();
  const size_t start = path.find_first_not_of(" \"");
  path.erase(0, start == std::string::npos ? path.size() : start);
  while (!path.empty() && path.back() == '"')
    path.pop_back();
  return path;
}

// The check and what follows it. True when the wizard reached its files-ready page, after which
// the update run restarts the main application itself.
bool RunUpdate(ClientProcess& process) {
  const RunContext& context = process.run_context;
  const bool silent_check =
      context.run_mode == RunMode::kCheckBackground ||
      (context.run_mode == RunMode::kStandard && process.configuration.check_before_launch == 0);
  if (silent_check) {
    if (!process.Session().CheckForUpdate())
      return false;
    if (context.update_type == UpdateType::kSilent) {
      // Without a window the run fetches everything on this thread before returning.
      (void)process.Session().StartDownload(nullptr);
      (void)process.Session().CompleteUpdate();
      return false;
    }
  } else if (context.run_mode == RunMode::kScheduler) {
    process.log.LogLine("The scheduler window is not available in this client");
    return false;
  } else if (context.run_mode == RunMode::kTest) {
    // The wizard's check in test mode, until the wizard runs it on its own thread.
    process.Session().SetTestDocument(TestDocumentPath(context.command_line));
    (void)process.Session().CheckForUpdate();
  }
  process.log.LogLine(kWizardNotBuilt);
  return false;
}

}  // namespace

void RunClientProcess(ClientProcess& process, const std::string& command_line, int32_t show_command,
                      ClientRunHooks hooks) {
  FillDefaultHooks(process, hooks);
  process.show_message = hooks.show_message;
  const platform::PlatformSession platform_session;

  // Test runs from the vendor tool and clients configured without logging write no file.
  const bool no_file =
      command_line.starts_with(kTestModeWord) || process.configuration.logging_enabled == 0;
  process.log.Open(ClientFolder() + config::SlotText(process.configuration.log_file), no_file);
  if (!no_file) {
    process.log.LogHeader(items::GetFileVersionString(ClientPath()), process.system_info.OsName());
  }

  RunContext& context = process.run_context;
  context.ParseCommandLine(command_line, show_command);
  if (RunPermissionManagerTasks(process, command_line, hooks))
    return;

  if (support::EqualsIgnoreCase(context.MainApplicationPath(), ClientPath())) {
    hooks.show_message(
        "You have specified the name of your main application to be '" +
        config::SlotText(process.configuration.main_executable) +
        "' which is the same name as the Velloro client that is now running. The main "
        "application executable should point to the .exe file that launches your "
        "application.\r\n\r\nCorrect the error and try again.");
    return;
  }

  process.log.LogNumber("Language", platform::ProfileLanguage());
  process.log.LogNumber("Locale  ", platform::ThreadLocaleId());

  const bool launch_first =
      context.run_mode == RunMode::kStandard && process.configuration.check_before_launch == 0;
  if (launch_first) {
    process.log.LogLine("Automatic launch of the main application");
    LaunchMainApplication(process, hooks);
  }

  InstanceMutex mutex(InstanceMutexName(ClientBaseName()));
  bool files_ready = false;
  if (TakeInstanceMutex(process, mutex, hooks) && process.status.ShouldCheck())
    files_ready = RunUpdate(process);

  if (!files_ready && context.run_mode == RunMode::kStandard &&
      process.configuration.check_before_launch != 0) {
    LaunchMainApplication(process, hooks);
  }
  // The scheduler window shown afterwards comes with the wizard, which alone sets the flag.
  mutex.Release();
}

}  // namespace startup
