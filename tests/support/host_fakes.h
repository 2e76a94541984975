#pragma once

// Stand-ins for the host services the client takes from the machine: a clock the test sets and
// whose waits are recorded, message boxes that are recorded and answered with their default
// button, and a main application whose closes and starts are recorded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_application.h"
#include "platform/message_box.h"
#include "support/clock.h"
#include "support/fake_clock.h"

namespace test_support {

struct ShownMessageBox {
  intptr_t owner;
  std::string text;
  std::string caption;
  uint32_t style;
};

class RecordingMessageBoxes final : public platform::IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    shown.push_back({owner, text, caption, style});
    return platform::DefaultMessageBoxAnswer(style);
  }
  std::vector<ShownMessageBox> shown;
};

// Closes and starts are recorded; the first `running_instances` closes find an instance.
class RecordingHostApplication final : public platform::HostApplication {
 public:
  bool CloseInstance(const std::string& executable_path, bool wait_first,
                     uint32_t timeout_ms) override {
    closes.push_back(executable_path + (wait_first ? " waiting " : " asking ") +
                     std::to_string(timeout_ms));
    return static_cast<int>(closes.size()) <= running_instances;
  }
  platform::LaunchResult Launch(const std::string& path, const std::string& parameters,
                                int32_t show_command) override {
    launches.push_back(path + " " + parameters);
    return {platform::LaunchOutcome::kRunning, 0};
  }
  bool Relaunch(const std::string& path, const std::string& parameters) override {
    relaunches.push_back(path + " " + parameters);
    return true;
  }

  int running_instances = 0;
  std::vector<std::string> closes;
  std::vector<std::string> launches;
  std::vector<std::string> relaunches;
};

}  // namespace test_support
