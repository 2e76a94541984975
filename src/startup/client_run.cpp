#include "startup/client_run.h"

#include <string_view>

#include "items/file_version.h"
#include "platform/platform_session.h"
#include "startup/client_process.h"

namespace startup {
namespace {

constexpr std::string_view kTestModeWord = "testMode";

}  // namespace

void RunClientProcess(ClientProcess& process, const std::string& command_line,
                      int32_t show_command) {
  const platform::PlatformSession platform_session;

  // Test runs from the vendor tool and clients configured without logging write no file.
  const bool no_file =
      command_line.starts_with(kTestModeWord) || process.configuration.logging_enabled == 0;
  process.log.Open(ClientFolder() + config::SlotText(process.configuration.log_file), no_file);
  if (!no_file) {
    process.log.LogHeader(items::GetFileVersionString(ClientPath()),
                          process.system_info.OsName());
  }

  process.run_context.ParseCommandLine(command_line, show_command);
  // The permission manager tasks, the update check and the wizard follow here as they are built.
}

}  // namespace startup
