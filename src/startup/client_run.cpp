#include "startup/client_run.h"

#include <optional>

#include "items/file_installation.h"
#include "items/install_journal.h"
#include "items/install_lock.h"
#include "items/version_rules.h"
#include "permission_manager/permission_manager_command.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/platform_session.h"
#include "platform/private_folder.h"
#include "platform/runtime_folder.h"
#include "platform/system_facts.h"
#include "scheduler/scheduled_check.h"
#include "startup/client_process.h"
#include "startup/instance_mutex.h"
#include "support/clock.h"
#include "support/text.h"
#include "ui/page_manager.h"
#include "ui/page_manager_layout.h"
#include "ui/scheduler_page.h"
#include "view/window_host.h"

namespace startup {
namespace {

using session::RunMode;

void LaunchMainApplication(ClientProcess& process) {
  if (!process.main_application.Launch())
    process.log.LogPair("Unable to launch", process.main_application.Path());
}

// A permission-manager switch is the run's whole task. True when the command line had one.
bool RunPermissionManagerTask(ClientProcess& process, const std::string& command_line) {
  using PermissionManager::PermissionManagerAction;
  const PermissionManager::PermissionManagerCommand command =
      PermissionManager::ParsePermissionManagerCommand(command_line);
  // The service serves the clients beside it, whose logs are this same file: its own entries
  // end before it serves, or they would land in the middle of theirs.
  if (command.action == PermissionManagerAction::kRun)
    process.log.Close();
  if (!process.permission_manager.PermissionManagerDispatch(command_line))
    return false;
  process.log.LogSection("Permission manager tasks invoked");
  if (command.action == PermissionManagerAction::kUninstall)
    scheduler::RemoveScheduledCheck(
        process.schedule_parts.scheduler,
        scheduler::ScheduledCheckName(config::SlotText(process.configuration.application_name)));
  return true;
}

void RunSchedulerWindow(ClientProcess& process) {
  ui::PageSchedulerOnly window(process.wizard_parts, process.schedule_parts);
  window.Run();
}

// One retry after a second, or after eleven in CheckBackground mode, when another client of
// the same name runs (`taken` tells the first try, made before the log was opened).
bool TakeInstanceMutex(ClientProcess& process, InstanceMutex& mutex, bool taken) {
  if (taken)
    return true;
  process.log.LogLine("Instance already exists");
  process.host.clock.Sleep(kInstanceRetryWaitMs);
  if (process.run_context.run_mode == RunMode::kCheckBackground)
    process.host.clock.Sleep(kBackgroundExtraWaitMs);
  if (mutex.TryTake())
    return true;
  mutex.Release();
  if (process.run_context.run_mode == RunMode::kCheckNow)
    process.message_window.Show(process.screen_texts.UpdateNotNeeded());
  return false;
}

// The log's or status file's name in the user's temporary folder, for a client folder the user
// may not write; on Linux in the user's own folder there, since /tmp is open to everyone. Empty
// when there is no safe place.
std::string FallbackPath(ClientProcess& process, const std::string& log_name) {
  const size_t separator = log_name.find_last_of("\\/");
  const std::string file =
      separator == std::string::npos ? log_name : log_name.substr(separator + 1);
  if (file.empty())
    return {};
  const platform::PrivateFolder folder =
      platform::PrivateFolderBelow(process.paths.temporary_folder, file);
  return folder.usable() ? folder.path : std::string();
}

// The wizard over the process's objects. True when it reached its files-ready page.
bool RunWizard(ClientProcess& process) {
  ui::PageManager wizard(process.wizard_parts, process.Session());
  wizard.Run();
  return wizard.files_ready() != 0;
}

// An installation that was stopped part-way is undone before anything else looks at the
// application's files; only the holder of the instance mutex may, since no installation can be
// running then. False when something could not be put back: a new installation would replace
// the journal and the backups that are still needed. A download folder that cannot be had
// safely is not read (the check says why).
bool RepairStoppedInstallation(ClientProcess& process) {
  const platform::PrivateFolder folder = session::DownloadFolder(process.paths.temporary_folder);
  if (!folder.usable())
    return true;
  // A client of another name may be installing into this folder: a journal seen now may be its
  // own, in use. A lock file that cannot be opened (a folder we may not write) does not keep the
  // repair from trying.
  platform::FileLock::Outcome outcome = platform::FileLock::Outcome::kFailed;
  uint32_t error = 0;
  const platform::FileLock lock = platform::FileLock::TryLock(
      items::InstallLockPath(process.paths.client_folder), outcome, error);
  if (outcome == platform::FileLock::Outcome::kBusy) {
    process.log.LogLine(
        "Another installation is running in the application folder; a stopped one is looked for "
        "next time");
    return true;
  }
  // The service keeps the journal of what it installs; one here is no business of its, and
  // nobody's while the service installs for this client.
  if (process.file_managers.PipeReachable()) {
    if (platform::LookUpPath(folder.path + platform::PreferredSeparator() + items::kJournalName) !=
        platform::PathKind::kMissing) {
      process.log.LogLine(
          "An installation journal in the download folder is left alone: the Permission Manager "
          "Service keeps its own");
    }
    return true;
  }
  if (items::RepairInstallation(folder.path, {process.log, process.file_managers}))
    return true;
  process.log.LogLine(
      "The update waits until the files of the stopped installation can be put back");
  return false;
}

// The check and what follows it. True when the wizard reached its files-ready page, after which
// the update run restarts the main application itself.
bool RunUpdate(ClientProcess& process) {
  const session::RunContext& context = process.run_context;
  const window_model::IWindowHost& windows = process.host.windows;
  const bool can_show = windows.CanShowWindows();
  bool silent_check =
      context.run_mode == RunMode::kCheckBackground ||
      (context.run_mode == RunMode::kStandard && process.configuration.check_before_launch == 0);
  if (!can_show && !silent_check && context.run_mode != RunMode::kScheduler) {
    // Nobody to ask: no questions, as in a background check.
    process.log.LogLine("The update wizard cannot be shown (" + windows.NoWindowsReason() +
                        "): the run goes on as a background check");
    if (context.run_mode == RunMode::kTest)
      process.Session().SetTestDocument(session::TestDocumentPath(context.command_line));
    silent_check = true;
  }
  if (silent_check) {
    if (!process.Session().CheckForUpdate())
      return false;
    if (process.Session().description().update_type == session::UpdateType::kSilent) {
      // Without a window the run fetches everything on this thread before returning.
      process.Session().StartDownload(nullptr);
      (void)process.Session().CompleteUpdate();
      return false;
    }
    if (!can_show) {
      if (context.run_mode == RunMode::kCheckBackground && context.scheduler_afterwards == 0)
        ui::AnnounceUpdateWithoutWindow(process.wizard_parts);
      process.log.LogLine(
          "The update is not installed: it needs the user's consent in the update wizard, which "
          "cannot be shown (" +
          windows.NoWindowsReason() + ")");
      return false;
    }
  } else if (context.run_mode == RunMode::kScheduler) {
    RunSchedulerWindow(process);
    return false;
  }
  return RunWizard(process);
}

// Opens the log with its header. A run that is not alone adds to the running one's log.
void OpenLog(ClientProcess& process, const std::string& command_line, bool alone) {
  // Test runs from the vendor tool and clients configured without logging write no file.
  const bool no_file = command_line.starts_with(session::kTestModeWord) ||
                       process.configuration.logging_enabled == 0;
  const std::string log_name = config::SlotText(process.configuration.log_file);
  process.log.Open(process.paths.client_folder + log_name, no_file,
                   alone ? clientlog::LogStart::kNewLog : clientlog::LogStart::kAddToRunningLog,
                   no_file ? std::string() : FallbackPath(process, log_name));
  process.status.SetFallbackPath(FallbackPath(process, process.status.file_name()));
  if (!no_file) {
    process.log.LogHeader(items::GetFileVersionString(process.paths.client_path),
                          process.system_info.OsName(), process.host.clock.LocalNow());
  }
  // Chosen when the instance mutex was tried; a refused one is worth knowing of.
  const std::string runtime_notice = platform::RuntimeFolderNotice();
  if (!runtime_notice.empty())
    process.log.LogPair("The runtime folder cannot be used safely", runtime_notice);
}

}  // namespace

void RunClientProcess(ClientProcess& process, const std::string& command_line,
                      int32_t show_command) {
  const platform::PlatformSession platform_session;

  // Tried before the log opens: a client that runs meanwhile writes the same log, which must
  // not be emptied under it; this run's entries then follow its.
  InstanceMutex mutex(InstanceMutexName(process.paths.client_base_name));
  const bool alone = mutex.TryTake();
  OpenLog(process, command_line, alone);

  session::RunContext& context = process.run_context;
  context.ParseCommandLine(command_line, show_command);
  // A permission manager's task is no client run: the service, serving for as long as it runs,
  // must not keep the clients of its name out (a service started again after a failure, with
  // no client holding the mutex, took it for good).
  if (PermissionManager::ParsePermissionManagerCommand(command_line).action !=
      PermissionManager::PermissionManagerAction::kNone) {
    mutex.Release();
  }
  if (RunPermissionManagerTask(process, command_line))
    return;

  if (support::EqualsIgnoreCase(process.main_application.Path(), process.paths.client_path)) {
    process.message_window.Show(
        "You have specified the name of your main application to be '" +
        process.main_application.ExecutableName() +
        "' which is the same name as the Velloro client that is now running. The main "
        "application executable should point to the .exe file that launches your "
        "application.\r\n\r\nCorrect the error and try again.");
    return;
  }

  process.log.LogNumber("Language", platform::ProfileLanguage());
  process.log.LogNumber("Locale  ", platform::ThreadLocaleId());

  const bool launch_first =
      context.run_mode == RunMode::kStandard && process.configuration.check_before_launch == 0;
  // An installation killed part-way is put right before the application starts from its files,
  // which it would otherwise hold open against the repair.
  std::optional<bool> repaired;
  if (launch_first) {
    if (alone)
      repaired = RepairStoppedInstallation(process);
    process.log.LogLine("Automatic launch of the main application");
    LaunchMainApplication(process);
  }

  bool files_ready = false;
  if (TakeInstanceMutex(process, mutex, alone) &&
      (repaired ? *repaired : RepairStoppedInstallation(process)) && process.status.ShouldCheck()) {
    files_ready = RunUpdate(process);
  }

  if (!files_ready && context.run_mode == RunMode::kStandard &&
      process.configuration.check_before_launch != 0) {
    LaunchMainApplication(process);
  }
  if (context.scheduler_afterwards != 0)
    RunSchedulerWindow(process);
  mutex.Release();
}

}  // namespace startup
