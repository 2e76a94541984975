#pragma once

// A service for tests of service control, stopped at first and removed at the end. On Windows
// a real one: the test_service helper (tests/helpers/win32) installed with CreateServiceW under
// a name of its own. On Linux a unit of a systemctl stand-in: VELLORO_SYSTEMCTL points at a
// script in a scratch folder that records its arguments, keeps the unit's state as systemd
// would (start, stop, freeze, thaw; `show` answers LoadState, ActiveState and FreezerState),
// knows no other unit, and refuses to start a unit that is still stopping.

#include <memory>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace test_support {

enum class TestServiceState { kMissing, kStopped, kStopPending, kRunning, kPaused, kOther };

enum class StopSpeed {
  kAtOnce,
  // Windows: the stop takes 1.5 seconds; Linux: the stand-in shows the unit deactivating to
  // the next three state queries.
  kSlow,
  // Longer than any wait of the items on a clock that does not sleep: Windows: until the test
  // uninstalls the service (at most a minute); Linux: the next thousand queries.
  kVerySlow,
};

class TestService {
 public:
  explicit TestService(StopSpeed stop_speed = StopSpeed::kAtOnce);
  // Stops and deletes the service (Windows); the stand-in goes with its folder.
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  [[nodiscard]] bool installed() const { return installed_; }
  // The name the service items use, without a unit suffix.
  [[nodiscard]] const std::string& name() const { return name_; }

  [[nodiscard]] TestServiceState State() const;
  // Until State() is `state`; false after `timeout_ms`.
  [[nodiscard]] bool WaitForState(TestServiceState state, int timeout_ms = 30000) const;
  // What the service saw, in order: "start" (Windows: its process began), "stop", "pause",
  // "continue".
  [[nodiscard]] std::vector<std::string> Events() const;
  // Linux: each call of the stand-in, its arguments in order. Empty on Windows.
  [[nodiscard]] std::vector<std::vector<std::string>> SystemctlCalls() const;

 private:
  // The back end's (support/posix, support/win32).
  void Install(StopSpeed stop_speed);
  void Uninstall();

  ScopedTempFolder folder_;
  std::string name_;
  bool installed_ = false;
  std::unique_ptr<ScopedEnvironment> redirect_;
};

}  // namespace test_support
