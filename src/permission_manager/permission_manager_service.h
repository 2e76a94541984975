#pragma once

// The permission manager: the same client executable, started with one of its switches,
// installs itself as a service of the system, removes that service, says whether one runs, runs
// as the service, or runs the pipe server for one installation. The service installs, with its
// own rights, the releases that clients hand it over the pipe, when the vendor's key signed
// them; it carries out no file or registry operation of a client's.
//
// On Windows Vista a standard user's client cannot install a service: it starts a copy of
// itself under a name the system elevates (the temporary folder + "Update_Permissions_" + its
// name), which carries out the switch, or runs the pipe server for the installation at hand.
//
// Every failure is shown in a message box ("Error", with the system's error code), never
// written to the log; while the process runs as the service, whose boxes nobody would see, the
// texts go to the system's debug output instead (stderr on Linux).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/client_configuration.h"
#include "config/release_key.h"
#include "permission_manager/file_manager_factory.h"
#include "permission_manager/permission_manager_command.h"
#include "permission_manager/release_requests.h"
#include "platform/client_paths.h"
#include "platform/message_box.h"
#include "platform/named_pipe.h"
#include "platform/process.h"
#include "platform/process_control.h"
#include "platform/service_control.h"
#include "platform/service_host.h"
#include "platform/system_info.h"
#include "support/clock.h"

namespace PermissionManager {

// What the temporary, elevated copy's file name starts with.
inline constexpr char kElevatedCopyPrefix[] = "Update_Permissions_";
// Shown when a client without a release key is asked to install or run the service.
inline constexpr char kKeylessServiceText[] =
    "This update client carries no release key. The Permission Manager Service installs only "
    "releases signed with the vendor's key, so it is installed and run only for a client that "
    "carries one (velloro-config embed --public-key).";
// The switch the service is started with.
inline constexpr char kRunSwitch[] = "-PermissionManagerRun";

// The names of one product's permission manager; N is the record's permission manager number,
// formatted as a signed decimal.
struct PermissionManagerNames {
  // "COMPANY: APPLICATION update permissions manager. N." (also the display name).
  std::string service_name;
  // The systemd unit on Linux: "velloro-permission-manager-N".
  std::string unit_name;
  // "\\.\pipe\VelloroN"
  std::string pipe_name;
  // "VelloroStopN"
  std::string stop_event_name;
};

[[nodiscard]] PermissionManagerNames NamesOf(const config::ClientConfiguration& record);

// The installation step's side of the permission manager (DownloadItems::Install).
class IPermissionManagerActivation {
 public:
  virtual ~IPermissionManagerActivation() = default;
  // Makes the pipe usable for one installation where a user's rights may not do: on Windows
  // Vista, when no permission manager answers, the elevated copy runs the pipe server. True
  // when the pipe is usable or nothing had to be done; false when the activation failed.
  virtual bool ActivatePermissionManager(bool wait) = 0;
  // Ends the pipe server that ActivatePermissionManager started, if it did. Always true.
  virtual bool ReleasePermissionManager() = 0;
};

// What the permission manager takes from the process.
struct PermissionManagerHost {
  const config::ClientConfiguration& record;
  const platform::ClientPaths& paths;
  platform::SystemInfo& system_info;
  platform::IMessageBoxHost& message_boxes;
  const support::Clock& clock;
  // Holds the pipe-reachable flag that activation and release change.
  FileManagerFactory& file_managers;
  // The vendor's key this executable carries: a permission manager is installed, and serves,
  // only with one, since all it does is install what that key signed. None: no key.
  const config::ReleaseKey* release_key = nullptr;
  // Makes what installs a signed release for one connection.
  std::function<std::unique_ptr<IReleaseRequests>()> make_release_requests;
  // Runs before the pipe is served: the repair of an installation the service was stopped in.
  std::function<void()> before_serving;
  // Tests stand in for the system's services.
  std::function<platform::ServiceManagerOpening(platform::ServiceManagerAccess)>
      open_service_manager = platform::OpenLocalServiceManagerFor;
  std::function<bool(const std::string&, platform::ServiceHooks)> run_as_service =
      platform::RunAsService;
  std::function<void(uint32_t)> end_process = platform::EndProcess;
};

class PermissionManagerService final : public IPermissionManagerActivation {
 public:
  explicit PermissionManagerService(PermissionManagerHost host);
  PermissionManagerService(const PermissionManagerService&) = delete;
  PermissionManagerService& operator=(const PermissionManagerService&) = delete;

  [[nodiscard]] const PermissionManagerNames& names() const { return names_; }

  // Carries out the permission-manager switch of the command line, in this process or (install
  // and uninstall on Windows Vista) through the elevated copy. False when the command line has
  // no such switch. The check-installed switch ends the process with exit code 1 when a
  // permission manager runs, else 0.
  bool PermissionManagerDispatch(const std::string& command_line);

  // Has the elevated copy carry out `action` (its command line). False only when the system is
  // not Windows Vista, where nothing is started; failures are shown. With `wait`, waits up to
  // 30 s for the copy to end, else 1 s.
  bool RunElevatedAction(const std::string& action, bool wait);
  // Creates and starts the service for `executable_path` (this client when empty). False when
  // it was not created; a permission manager that runs already is left as it is, silently.
  bool InstallService(const std::string& executable_path);
  // Stops every pipe server of this permission manager and removes the service. False only
  // when the service manager cannot be opened.
  bool UninstallService();
  // Whether a permission manager of this number runs: its stop event exists.
  bool IsServiceRunning();
  // Sets the stop event and, when that worked, gives the servers 5 s to finish.
  void SignalStop();
  // Serves the pipe until the stop event is set or listening fails; the temporary server of
  // one installation (not `installed`) also ends on a farewell.
  void RunPipeServer(bool installed);

  bool ActivatePermissionManager(bool wait) override;
  bool ReleasePermissionManager() override;

  // "TEXT\r\nError ID: CODE" in a box captioned "Error" with the error icon; the code is the
  // calling thread's last error unless given.
  void ShowErrorBox(const std::string& text);
  void ShowErrorBox(const std::string& text, uint32_t error);

 private:
  struct ElevatedCopy {
    // False when the copy could not be made (and that has been shown).
    bool made = false;
    // Closed when it could not be started.
    platform::ProcessHandle process;
  };
  // The elevated copy, started with `action`; none when the system is not Windows Vista.
  std::optional<ElevatedCopy> StartElevatedCopy(const std::string& action);
  // Whether the install switch is refused for this folder, and shown.
  bool RefusedFolder();
  void DeleteStoppedService(platform::IService& service);
  // The executables served: this one, and for the elevated copy the client that started it.
  [[nodiscard]] std::vector<platform::ExecutableIdentity> TrustedPeers() const;
  [[nodiscard]] bool IsElevatedCopy() const;
  // Whether this executable carries a release key; shown when not.
  [[nodiscard]] bool KeyCarried(const std::string& refusal);
  [[nodiscard]] platform::ServiceDefinition Definition(const std::string& program) const;

  PermissionManagerHost host_;
  PermissionManagerNames names_;
  platform::ServiceMessageBoxHost service_boxes_;
  // Where boxes go: the host's, or nowhere visible while running as the service.
  platform::IMessageBoxHost* boxes_;
  // Set when this process started a temporary pipe server for an installation.
  bool activated_here_ = false;
};

}  // namespace PermissionManager
