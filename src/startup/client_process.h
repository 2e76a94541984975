#pragma once

// The process-wide objects of a client run, as members in their order of creation: each is
// built from the host services and the members declared before it. C++ destroys members in
// reverse, which is the teardown the client needs: the session goes first, the status file is
// written while the log is still open, and the log closes last. Tests build their own with a
// record, client paths and host services of their choosing.

#include <memory>

#include "config/client_configuration.h"
#include "config/release_key.h"
#include "items/download_items.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "permission_manager/permission_manager_service.h"
#include "platform/client_paths.h"
#include "platform/system_info.h"
#include "service/release_installation.h"
#include "session/client_status.h"
#include "session/main_application.h"
#include "session/run_context.h"
#include "session/screen_texts.h"
#include "session/update_session.h"
#include "session/variables.h"
#include "transport/server_selection.h"
#include "transport/transfer_rate_meter.h"
#include "ui/credentials_dialog.h"
#include "ui/message_window.h"
#include "ui/scheduler_page.h"
#include "ui/wizard_parts.h"

namespace support {
class Clock;
}
namespace platform {
class HostApplication;
class IMessageBoxHost;
class ITaskScheduler;
}  // namespace platform
namespace window_model {
class IWindowHost;
}

namespace startup {

// What the client takes from the machine it runs on: the system's own in a client, fakes in
// tests. They outlive the process object.
struct HostServices {
  platform::HostApplication& application;
  const support::Clock& clock;
  platform::IMessageBoxHost& message_boxes;
  // Where the wizard and the message window are shown (property sheets, a terminal, a script).
  window_model::IWindowHost& windows;
  // Where the scheduled check is kept; null for the system's scheduler.
  platform::ITaskScheduler* scheduler = nullptr;
};

struct ClientProcess {
  // `release_key`: the key descriptions must be signed with; none for a client without one.
  ClientProcess(const config::ClientConfiguration& record, platform::ClientPaths client_paths,
                HostServices host_services, config::ReleaseKey release_key = {});
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // The update session, created on first use (its constructor logs, so after the log is open).
  session::Velloro& Session();

  const HostServices host;
  const platform::ClientPaths paths;
  const config::ClientConfiguration configuration;
  const config::ReleaseKey release_key;
  // Fed by the transfers; the download page reads it.
  transport::TransferRateMeter rate_meter;
  PermissionManager::FileManagerFactory file_managers;
  clientlog::ClientLog log;
  platform::SystemInfo system_info;
  // Where the permission manager's service installs, when this process is it: this client's
  // folder, or for Windows Vista's elevated copy the folder of the client that started it.
  const platform::ClientPaths service_paths;
  // What the permission manager's service installs releases with, when this process is it.
  service::ServiceContext service_context;
  // The permission manager's switches, and its activation around an installation.
  PermissionManager::PermissionManagerService permission_manager;
  session::RunContext run_context;
  session::ClientStatus status;
  session::VariableReplacer variables;
  session::ScreenTexts screen_texts;
  items::DownloadItems download_items;
  ui::WindowsShared windows_shared;
  // What the wizard, the message window and the credentials dialog work with.
  ui::WizardParts wizard_parts;
  // Asks for website and proxy credentials the record and the status do not have.
  ui::CredentialsPrompt credentials_prompt;
  // Creates the downloaders on first use.
  transport::ServerSelection servers;
  session::MainApplication main_application;
  ui::MessageWindow message_window;
  // The system's scheduler unless the host gave one.
  std::unique_ptr<platform::ITaskScheduler> system_scheduler;
  // What the schedule window and the uninstall's removal of the scheduled check work with.
  ui::ScheduleParts schedule_parts;

 private:
  std::unique_ptr<session::Velloro> session_;
};

}  // namespace startup
