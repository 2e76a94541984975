#include "startup/client_main.h"

#include "startup/client_process.h"
#include "startup/client_run.h"

namespace startup {

int RunClient(const std::string& command_line, int32_t show_command) {
  ClientProcess process;
  RunClientProcess(process, command_line, show_command);
  return 0;
}

}  // namespace startup
