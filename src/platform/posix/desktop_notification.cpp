#include "platform/posix/desktop_notification.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/posix/run_program.h"

namespace platform::posix {
namespace {

constexpr auto kWaitLimit = std::chrono::seconds(2);
// A balloon stays between 10 and 30 seconds whatever it asks, as the Windows shell keeps it.
constexpr uint32_t kShortestMs = 10000;
constexpr uint32_t kLongestMs = 30000;

bool Set(const char* name) {
  const std::optional<std::string> value = EnvironmentValue(name);
  return value && !value->empty();
}

// The freedesktop icon names of the balloon's kinds; none for no icon and the program's own.
const char* IconName(window_model::BalloonIcon icon) {
  switch (icon) {
    case window_model::BalloonIcon::kWarning:
      return "dialog-warning";
    case window_model::BalloonIcon::kError:
      return "dialog-error";
    case window_model::BalloonIcon::kInformation:
      return "dialog-information";
    default:
      return nullptr;
  }
}

}  // namespace

bool ShowDesktopNotification(const window_model::Balloon& balloon) {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY"))
    return false;
  const std::string program =
      EnvironmentValue("VELLORO_NOTIFY_SEND").value_or("/usr/bin/notify-send");
  if (program.empty() || access(program.c_str(), X_OK) != 0)
    return false;
  std::vector<std::string> arguments;
  if (balloon.timeout_ms > 0) {
    arguments.push_back("--expire-time=" +
                        std::to_string(std::clamp(balloon.timeout_ms, kShortestMs, kLongestMs)));
  }
  if (const char* icon = IconName(balloon.icon))
    arguments.push_back(std::string("--icon=") + icon);
  // The texts come from the update description: never taken for options.
  arguments.emplace_back("--");
  arguments.push_back(balloon.title.empty() ? balloon.text : balloon.title);
  if (!balloon.title.empty())
    arguments.push_back(balloon.text);
  // A notification service that does not answer must not hold the client.
  const ProgramRun run = RunProgram(program, std::move(arguments), kWaitLimit);
  return run.ran && run.exit_code == 0;
}

}  // namespace platform::posix
