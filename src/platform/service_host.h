#pragma once

// Running this process as a service of the system's service manager. Windows: the service
// control dispatcher (StartServiceCtrlDispatcherW) runs the service in a thread of its own and
// reports its states (start pending, running, stop pending, stopped) to the Service Control
// Manager; a stop or shutdown control asks it to stop. Linux: systemd starts the process, and
// SIGTERM (or SIGINT) asks it to stop.

#include <functional>
#include <string>

namespace platform {

struct ServiceHooks {
  // The service's work; returns once the service has stopped.
  std::function<void()> run;
  // Asked to stop, on a thread of the dispatcher's; returns soon.
  std::function<void()> stop;
};

// Runs the service `name` until `hooks.run` returns. False when the process may not run as a
// service (Windows: not started by the Service Control Manager).
[[nodiscard]] bool RunAsService(const std::string& name, ServiceHooks hooks);

}  // namespace platform
