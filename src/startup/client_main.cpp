#include "startup/client_main.h"

namespace startup {

int RunClient(const std::string& command_line, int32_t show_command) { return 0; }

}  // namespace startup
