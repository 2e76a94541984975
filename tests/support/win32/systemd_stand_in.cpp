#include "support/systemd_stand_in.h"

namespace test_support {

// Windows has its Service Control Manager: nothing stands in for it.
SystemdStandIn::SystemdStandIn() = default;
SystemdStandIn::~SystemdStandIn() = default;

std::vector<std::string> SystemdStandIn::Calls() const {
  return {};
}

bool SystemdStandIn::Running(const std::string&) const {
  return false;
}

bool SystemdStandIn::KillAndRestart(const std::string&) {
  return false;
}

}  // namespace test_support
