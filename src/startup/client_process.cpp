#include "startup/client_process.h"

#include "startup/process_finder.h"

namespace startup {

ClientProcess::ClientProcess() : ClientProcess(config::LoadClientConfiguration()) {}

ClientProcess::ClientProcess(const config::ClientConfiguration& record)
    : tick_clock(platform::CreateProcessClock()),
      rate_meter(*tick_clock),
      configuration(record),
      file_managers(configuration.permission_manager_number),
      log(file_managers),
      variables(configuration, system_info, status, file_managers, log),
      screen_texts(variables, run_context),
      run_context(configuration, log),
      download_items(system_info, log, file_managers),
      status(configuration, log, file_managers, run_context, ClientFolder()),
      servers(configuration,
              {log, [this](const std::string& text) { return variables.ReplaceVariables(text); },
               &status, &credentials_prompt}),
      show_message([this](const std::string& text) { log.LogLine(text); }) {}

ClientProcess::~ClientProcess() = default;

session::FinishingServices ClientProcess::FinishingServices() {
  session::FinishingServices services;
  services.close_process = [](const std::string& name, bool wait_first, uint32_t timeout_ms) {
    return ProcessFinder().CloseProcessByName(name, wait_first, timeout_ms);
  };
  services.relaunch_main_application = [this] { return run_context.RelaunchMainApplication(); };
  services.show_message = [this](const std::string& text) { show_message(text); };
  return services;
}

session::Velloro& ClientProcess::Session() {
  if (!session_) {
    session_ = std::make_unique<session::Velloro>(session::VelloroParts{configuration,
                                                                        log,
                                                                        servers,
                                                                        status,
                                                                        screen_texts,
                                                                        download_items,
                                                                        run_context,
                                                                        file_managers,
                                                                        rate_meter,
                                                                        message_boxes,
                                                                        {},
                                                                        FinishingServices()});
  }
  return *session_;
}

}  // namespace startup
