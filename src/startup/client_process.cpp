#include "startup/client_process.h"

namespace startup {

ClientProcess::ClientProcess() : ClientProcess(config::LoadClientConfiguration()) {}

ClientProcess::ClientProcess(const config::ClientConfiguration& record)
    : configuration(record),
      file_managers(configuration.permission_manager_number),
      log(file_managers),
      run_context(configuration, log) {}

}  // namespace startup
