#include "platform/posix/desktop_notification.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/environment.h"

namespace platform::posix {
namespace {

constexpr auto kWaitLimit = std::chrono::seconds(2);
// A balloon stays between 10 and 30 seconds whatever it asks, as the Windows shell keeps it.
constexpr uint32_t kShortestMs = 10000;
constexpr uint32_t kLongestMs = 30000;
constexpr auto kWaitStep = std::chrono::milliseconds(10);

bool Set(const char* name) {
  const std::optional<std::string> value = EnvironmentValue(name);
  return value && !value->empty();
}

// The freedesktop icon names of the balloon's kinds; none for no icon and the program's own.
const char* IconName(BalloonIcon icon) {
  switch (icon) {
    case BalloonIcon::kWarning:
      return "dialog-warning";
    case BalloonIcon::kError:
      return "dialog-error";
    case BalloonIcon::kInformation:
      return "dialog-information";
    default:
      return nullptr;
  }
}

}  // namespace

bool ShowDesktopNotification(const Balloon& balloon) {
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY"))
    return false;
  const std::string program =
      EnvironmentValue("VELLORO_NOTIFY_SEND").value_or("/usr/bin/notify-send");
  if (program.empty() || access(program.c_str(), X_OK) != 0)
    return false;
  std::vector<std::string> arguments = {program};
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
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    return false;
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR)
      return false;
    if (std::chrono::steady_clock::now() >= deadline)
      break;
    std::this_thread::sleep_for(kWaitStep);
  }
  // A notification service that does not answer must not hold the client.
  (void)kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace platform::posix
