// The main application control of both targets over the process services.

#include "platform/host_application.h"
#include "platform/process_finder.h"

namespace platform {
namespace {

constexpr uint32_t kInputIdleTimeoutMs = 10000;
// A main application still running this long after it was idle has not just handed over.
constexpr uint32_t kStillRunningWaitMs = 250;

class SystemHostApplication final : public HostApplication {
 public:
  explicit SystemHostApplication(ProcessListing listing) : finder_(listing) {}

  bool CloseInstance(const std::string& executable_path, bool wait_first,
                     uint32_t timeout_ms) override {
    return finder_.CloseProcess(executable_path, wait_first, timeout_ms);
  }

  LaunchResult Launch(const std::string& path, const std::string& parameters,
                      int32_t show_command) override {
    ShellStartResult start = ShellStart(path, parameters, show_command);
    if (!start.accepted || !start.process.IsOpen())
      return {LaunchOutcome::kRefused, start.error};
    start.process.WaitForInputIdle(kInputIdleTimeoutMs);
    if (start.process.Wait(kStillRunningWaitMs) == WaitOutcome::kEnded)
      return {LaunchOutcome::kEndedAtOnce, 0};
    return {LaunchOutcome::kRunning, 0};
  }

  bool Relaunch(const std::string& path, const std::string& parameters) override {
    return ShellStart(path, parameters, kShowCommandShow).accepted;
  }

 private:
  ProcessFinder finder_;
};

}  // namespace

std::unique_ptr<HostApplication> CreateSystemHostApplication(ProcessListing listing) {
  return std::make_unique<SystemHostApplication>(listing);
}

}  // namespace platform
