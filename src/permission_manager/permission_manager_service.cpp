#include "permission_manager/permission_manager_service.h"

#include <algorithm>
#include <utility>

#include "permission_manager/pipe_server.h"
#include "platform/file_system.h"
#include "platform/named_event.h"
#include "platform/system_log.h"
#include "support/path_split.h"
#include "support/text.h"

namespace PermissionManager {
namespace {

constexpr uint32_t kStopGraceMs = 5000;
constexpr uint32_t kStartPollMs = 5000;
constexpr int kStartPolls = 7;
constexpr uint32_t kStopRetryMs = 1500;
constexpr int kStopAttempts = 3;

constexpr char kInstallNoRights[] =
    "Unable to install service.\r\nYou may not have permissions to install a Windows service "
    "using the current login credentials.";
constexpr char kUninstallNoRights[] =
    "Unable to uninstall service.\r\nYou may not have permissions to install a Windows service "
    "using the current login credentials.";
constexpr char kRefusedFolder[] =
    "Do not install the permission manager in this directory, as it blocks the Velloro "
    "configuration tool from rebuilding the update client executable. For testing, create a "
    "separate directory and install the permission manager over there.";

// Formats the number as signed, like PermissionManagerPipeName, so that the service, unit and
// event names carry the same digits as the pipe.
std::string Number(uint32_t number) {
  return std::to_string(static_cast<int32_t>(number));
}

// Without surrounding double quotes and spaces.
std::string Unquoted(const std::string& text) {
  // Only the ends are trimmed: a remainder of ' "C:\a b"' becomes 'C:\a b', with its inner space
  // kept. Text of nothing but quotes and spaces counts as no path.
  const size_t start = text.find_first_not_of("\" ");
  if (start == std::string::npos)
    return {};
  const size_t end = text.find_last_not_of("\" ");
  return text.substr(start, end - start + 1);
}

}  // namespace

PermissionManagerNames NamesOf(const config::ClientConfiguration& record) {
  const std::string number = Number(record.permission_manager_number);
  PermissionManagerNames names;
  names.service_name = config::SlotText(record.company_name) + ": " +
                       config::SlotText(record.application_name) + " update permissions manager. " +
                       number + ".";
  names.unit_name = "velloro-permission-manager-" + number;
  names.pipe_name = PermissionManagerPipeName(record.permission_manager_number);
  names.stop_event_name = "VelloroStop" + number;
  return names;
}

// names_ and boxes_ are initialised from host_, not from the moved-from parameter, so host_ has to
// stay declared before them in the class.
PermissionManagerService::PermissionManagerService(PermissionManagerHost host)
    : host_(std::move(host)), names_(NamesOf(host_.record)), boxes_(&host_.message_boxes) {}

bool PermissionManagerService::PermissionManagerDispatch(const std::string& command_line) {
  const PermissionManagerCommand command = ParsePermissionManagerCommand(command_line);
  if (command.action == PermissionManagerAction::kNone)
    return false;
  // Install and uninstall need the elevated copy, unless this is it or a path was named.
  const bool elevate =
      !IsElevatedCopy() && Unquoted(command.remainder).empty() && command.has_remainder == 1;
  if (elevate &&
      RunElevatedAction(command.trimmed_text + " \"" + host_.paths.client_path + "\"", true)) {
    return true;
  }
  switch (command.action) {
    case PermissionManagerAction::kActivate:
      RunPipeServer(false);
      return true;
    case PermissionManagerAction::kInstall:
      if (KeyCarried(kKeylessServiceText) && !RefusedFolder())
        (void)InstallService(Unquoted(command.remainder));
      return true;
    case PermissionManagerAction::kUninstall:
      (void)UninstallService();
      return true;
    case PermissionManagerAction::kCheckInstalled:
      host_.end_process(IsServiceRunning() ? 1 : 0);
      return true;
    case PermissionManagerAction::kRun:
      // Nobody would see a box of the service's: it waits for ever in a desktop of its own.
      boxes_ = &service_boxes_;
      (void)host_.run_as_service(names_.service_name,
                                 {[this] { RunPipeServer(true); }, [this] { SignalStop(); }});
      boxes_ = &host_.message_boxes;
      return true;
    case PermissionManagerAction::kNone:
      break;
  }
  return false;
}

bool PermissionManagerService::RefusedFolder() {
  // A client built in the vendor tool's own tree: the service would hold its file.
  const std::string folder = support::StripTrailingSeparators(host_.paths.client_folder);
  // For the folder "C:\Tools\UpdateClient\" the last separator is the one behind "Tools", so
  // "C:\Tools\UpdateServer" is looked up, and the install is refused if that is a directory.
  // Without "UpdateClient" somewhere in the path the disk is not asked at all.
  const size_t marker = folder.find("UpdateClient");
  const size_t last_separator = folder.find_last_of("\\/");
  if (marker == std::string::npos || marker == 0 || last_separator == std::string::npos ||
      last_separator == 0 ||
      // "...\UpdateServer\" names the folder; the look-up takes it without the backslash.
      platform::LookUpPath(folder.substr(0, last_separator) + "\\UpdateServer") !=
          platform::PathKind::kDirectory) {
    return false;
  }
  ShowErrorBox(kRefusedFolder);
  return true;
}

// Install and uninstall both build the definition here, so the service is looked up under the
// names it was created with.
platform::ServiceDefinition PermissionManagerService::Definition(const std::string& program) const {
  return {names_.service_name, names_.unit_name, program, {kRunSwitch}};
}

bool PermissionManagerService::InstallService(const std::string& executable_path) {
  platform::NamedEvent::Outcome outcome{};
  // Held until the service is up, so that it finds the event made afresh.
  const platform::NamedEvent stop =
      platform::NamedEvent::CreateOrOpen(names_.stop_event_name, outcome);
  // An event that was there before means that a permission manager is already running.
  if (outcome == platform::NamedEvent::Outcome::kAlreadyExists)
    return false;
  const platform::ServiceManagerOpening manager =
      host_.open_service_manager(platform::ServiceManagerAccess::kCreateService);
  if (!manager.manager) {
    ShowErrorBox(kInstallNoRights, manager.error);
    return false;
  }
  const platform::ServiceOpening created = manager.manager->Create(
      Definition(executable_path.empty() ? host_.paths.client_path : executable_path));
  if (!created.service) {
    ShowErrorBox("Unable to install service. Most likely it already exists.", created.error);
    return false;
  }
  // A failed start is shown but does not undo the creation, so the result is still true.
  if (!created.service->Start())
    ShowErrorBox("Unable to start the Permission Manager service.");
  // Waits at most 7 times 5 s, 35 s in all. Any state other than start pending ends the loop, and
  // so does a failed query, whose empty optional compares unequal.
  for (int poll = 0;
       poll < kStartPolls && created.service->QueryState() == platform::ServiceState::kStartPending;
       ++poll) {
    host_.clock.Sleep(kStartPollMs);
  }
  return true;
}

bool PermissionManagerService::UninstallService() {
  // The event comes first because it also reaches pipe servers that do not run as the service and
  // that the service manager could not stop.
  SignalStop();
  const platform::ServiceManagerOpening manager =
      host_.open_service_manager(platform::ServiceManagerAccess::kConnect);
  if (!manager.manager) {
    ShowErrorBox(kUninstallNoRights, manager.error);
    return false;
  }
  const platform::ServiceOpening opened =
      manager.manager->Open(platform::InstalledServiceName(Definition(host_.paths.client_path)));
  // A service that cannot be opened is passed over without a box, and the result is still true.
  if (opened.service)
    DeleteStoppedService(*opened.service);
  return true;
}

void PermissionManagerService::DeleteStoppedService(platform::IService& service) {
  // Without a known state the service is left untouched.
  const std::optional<platform::ServiceState> state = service.QueryState();
  if (!state)
    return;
  if (*state == platform::ServiceState::kStopped) {
    (void)service.Delete();
    return;
  }
  // One that does not stop within the attempts stays installed.
  for (int attempt = 0; attempt < kStopAttempts; ++attempt) {
    (void)service.Control(platform::ServiceControlCode::kStop);
    // Read straight after the stop request; a service that needs longer is seen as stopped on a
    // later attempt, after the pause of 1.5 s.
    if (service.QueryState() == platform::ServiceState::kStopped) {
      (void)service.Delete();
      return;
    }
    host_.clock.Sleep(kStopRetryMs);
  }
}

// Asks by trying to create the event: only kAlreadyExists counts as running, so a failure to
// create it reads as not running. The returned object is a temporary that ends with the statement,
// so the check does not hold on to the event.
bool PermissionManagerService::IsServiceRunning() {
  platform::NamedEvent::Outcome outcome{};
  (void)platform::NamedEvent::CreateOrOpen(names_.stop_event_name, outcome);
  return outcome == platform::NamedEvent::Outcome::kAlreadyExists;
}

void PermissionManagerService::SignalStop() {
  platform::NamedEvent::Outcome outcome{};
  // This creates the event when nobody has it, so the grace time also passes when there is no
  // server to stop.
  platform::NamedEvent stop = platform::NamedEvent::CreateOrOpen(names_.stop_event_name, outcome);
  // The time lets connection threads finish the request at hand.
  if (stop.Set())
    host_.clock.Sleep(kStopGraceMs);
}

bool PermissionManagerService::KeyCarried(const std::string& refusal) {
  if (host_.release_key != nullptr && host_.release_key->state == config::ReleaseKey::State::kKey)
    return true;
  ShowErrorBox(refusal, 0);
  return false;
}

void PermissionManagerService::RunPipeServer(bool installed) {
  if (!KeyCarried(kKeylessServiceText))
    return;
  if (host_.before_serving)
    host_.before_serving();
  PipeServerOptions options;
  options.pipe_name = names_.pipe_name;
  options.stop_event_name = names_.stop_event_name;
  options.is_trusted_peer = [trusted = TrustedPeers()](const platform::ExecutableIdentity& peer) {
    return std::find(trusted.begin(), trusted.end(), peer) != trusted.end();
  };
  // No file requests: only the installation of a release the vendor signed.
  options.serve.make_release_requests = host_.make_release_requests;
  options.serve.obey_farewell = !installed;
  // The temporary server goes when the client that started it is done, and for nobody else.
  if (!installed && IsElevatedCopy()) {
    const std::optional<platform::ExecutableIdentity> starter = platform::ParentExecutable();
    options.farewell_only_from = starter && starter->process_id ? *starter->process_id : 0;
  }
  options.serve.end_process = host_.end_process;
  // The unit's name as the log's tag: the service's own name has spaces and a colon, which a
  // reader of syslog would take apart.
  options.report_refusal = [source = names_.unit_name](const std::string& text) {
    platform::ReportToSystemLog(source, text);
  };
  options.show_error = [this](const std::string& text, uint32_t error) {
    ShowErrorBox(text, error);
  };
  ServePipe(options);
}

void PermissionManagerService::ShowErrorBox(const std::string& text) {
  // The code is read at this point, so call this directly after the failed step, before another
  // system call can replace it.
  ShowErrorBox(text, platform::LastErrorCode());
}

// The code is printed as a signed number: 0x80070005 appears as -2147024891.
void PermissionManagerService::ShowErrorBox(const std::string& text, uint32_t error) {
  (void)boxes_->ShowMessageBox(
      0, text + "\r\nError ID: " + std::to_string(static_cast<int32_t>(error)), "Error",
      platform::kMessageBoxOk | platform::kMessageBoxIconError);
}

}  // namespace PermissionManager
