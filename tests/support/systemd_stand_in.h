#pragma once

// A systemd of the test's for the units the client installs for itself (Linux):
// VELLORO_SYSTEMCTL names a script that records each call, and VELLORO_SYSTEMD_UNIT_DIR a
// folder of its own. "enable" accepts a unit whose file is there; "start" runs the unit's
// ExecStart in the background as systemd would, with the caller's environment; "stop" sends it
// SIGTERM; "show" answers LoadState and ActiveState from the file and the process. Whatever it
// started is ended when it goes.

#include <memory>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace test_support {

class SystemdStandIn {
 public:
  SystemdStandIn();
  ~SystemdStandIn();
  SystemdStandIn(const SystemdStandIn&) = delete;
  SystemdStandIn& operator=(const SystemdStandIn&) = delete;

  [[nodiscard]] std::string UnitFolder() const { return folder_.File("units"); }
  // Each call's arguments without the leading options, joined by spaces: "enable -- NAME".
  [[nodiscard]] std::vector<std::string> Calls() const;
  // What the processes that "start" ran wrote to their output and error output.
  [[nodiscard]] std::string Output() const {
    return ReadWholeFile(folder_.File("service-output.txt"));
  }
  // Whether the process that "start" ran for the unit (NAME.service) still runs.
  [[nodiscard]] bool Running(const std::string& unit) const;
  // Kills the unit's process (SIGKILL) and waits until it has gone, as a crash would end it
  // (Windows: the service of that name, through its manager). False when it was not running.
  bool Kill(const std::string& unit);
  // Starts it again, as systemd does for a unit with Restart=on-failure.
  bool Restart(const std::string& unit);

 private:
  ScopedTempFolder folder_;
  std::unique_ptr<ScopedEnvironment> systemctl_;
  std::unique_ptr<ScopedEnvironment> units_;
};

}  // namespace test_support
