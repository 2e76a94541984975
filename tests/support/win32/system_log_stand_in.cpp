#include "support/system_log_stand_in.h"

namespace test_support {

std::unique_ptr<SystemLogStandIn> SystemLogStandIn::Start(std::string& why_not) {
  why_not = "Windows has no syslog socket to stand in for";
  return nullptr;
}

SystemLogStandIn::~SystemLogStandIn() = default;

std::vector<std::string> SystemLogStandIn::Messages() {
  return messages_;
}

}  // namespace test_support
