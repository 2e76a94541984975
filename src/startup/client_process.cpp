#include "startup/client_process.h"

#include "items/install_lock.h"
#include "platform/environment.h"
#include "platform/named_pipe.h"
#include "platform/scheduled_task.h"
#include "platform/service_state_folder.h"
#include "platform/system_facts.h"
#include "platform/system_log.h"

namespace startup {
namespace {

// Where the service keeps its folders; tests name their own.
std::string ServiceStateRoot() {
  return platform::EnvironmentValue("VELLORO_SERVICE_STATE_DIR")
      .value_or(platform::DefaultServiceStateRoot());
}

// The elevated copy runs from the temporary folder; the application is its starter's.
platform::ClientPaths ServicePathsFor(const platform::ClientPaths& paths) {
  if (!paths.client_base_name.starts_with(PermissionManager::kElevatedCopyPrefix))
    return paths;
  const std::optional<platform::ExecutableIdentity> parent = platform::ParentExecutable();
  return parent ? platform::ClientPaths::Of(parent->path, paths.temporary_folder) : paths;
}

PermissionManager::ServiceUse ServiceUseFor(const config::ReleaseKey& key) {
  return key.state == config::ReleaseKey::State::kKey
             ? PermissionManager::ServiceUse::kAllowed
             : PermissionManager::ServiceUse::kNoReleaseKey;
}

}  // namespace

ClientProcess::ClientProcess(const config::ClientConfiguration& record,
                             platform::ClientPaths client_paths, HostServices host_services,
                             config::ReleaseKey release_key)
    : host(host_services),
      paths(std::move(client_paths)),
      configuration(record),
      release_key(std::move(release_key)),
      rate_meter(host.clock),
      file_managers(configuration.permission_manager_number, ServiceUseFor(this->release_key)),
      log(file_managers),
      service_paths(ServicePathsFor(paths)),
      service_context{
          configuration,      this->release_key,        service_paths, system_info, host.clock,
          ServiceStateRoot(), items::kInstallLockWaitMs},
      permission_manager({.record = configuration,
                          .paths = paths,
                          .system_info = system_info,
                          .message_boxes = host.message_boxes,
                          .clock = host.clock,
                          .file_managers = file_managers,
                          .release_key = &this->release_key,
                          .make_release_requests =
                              [this]() -> std::unique_ptr<PermissionManager::IReleaseRequests> {
                            return std::make_unique<service::ReleaseInstallation>(service_context);
                          },
                          .before_serving =
                              [this] {
                                const std::string repaired =
                                    service::RepairStoppedServiceInstallation(service_context);
                                if (!repaired.empty())
                                  platform::ReportToSystemLog(
                                      PermissionManager::NamesOf(configuration).unit_name,
                                      repaired);
                              }}),
      run_context(configuration, log),
      status(configuration, log, file_managers, run_context, paths.client_folder, host.clock),
      variables(configuration, system_info, status, paths, log),
      screen_texts(variables,
                   session::StringTable(session::ChooseLanguage(platform::UserUiLanguages()))),
      download_items(system_info, log, file_managers, paths, host.clock, &permission_manager),
      wizard_parts{host.windows, configuration,  log,        run_context, screen_texts,
                   status,       download_items, rate_meter, host.clock,  windows_shared},
      credentials_prompt(wizard_parts),
      servers(configuration,
              {log, [this](const std::string& text) { return variables.ReplaceVariables(text); },
               &status, &credentials_prompt}),
      main_application(configuration, log, paths, run_context, host.application),
      message_window(wizard_parts,
                     [this] {
                       return session_ && session_->check_done() != 0 &&
                              session_->description().update_type == session::UpdateType::kCritical;
                     }),
      system_scheduler(host.scheduler == nullptr ? platform::CreateSystemTaskScheduler() : nullptr),
      schedule_parts{host.scheduler != nullptr ? *host.scheduler : *system_scheduler,
                     paths.client_path, paths.client_folder,
                     [this] { return system_info.UserName(); }} {}

ClientProcess::~ClientProcess() = default;

session::Velloro& ClientProcess::Session() {
  if (!session_) {
    // If the constructor throws, `session_` stays empty and the next call tries again.
    session_ = std::make_unique<session::Velloro>(session::VelloroParts{
        configuration, log, run_context, servers, status, screen_texts, download_items,
        file_managers, rate_meter, host.message_boxes, host.clock, main_application, message_window,
        paths.temporary_folder, release_key});
  }
  return *session_;
}

}  // namespace startup
