#pragma once

// A system log of the test's own (Linux, as root), for what programs send to syslog: this
// process moves to a mount namespace of its own, where /dev is the real one with a socket of
// the test's at /dev/log laid over it; the programs it starts from then on log to that socket.
// Nothing of the machine's /dev changes. Where it cannot be made (not root, no namespaces, and
// on Windows), Start says why.

#include <memory>
#include <string>
#include <vector>

namespace test_support {

class SystemLogStandIn {
 public:
  [[nodiscard]] static std::unique_ptr<SystemLogStandIn> Start(std::string& why_not);
  ~SystemLogStandIn();
  SystemLogStandIn(const SystemLogStandIn&) = delete;
  SystemLogStandIn& operator=(const SystemLogStandIn&) = delete;

  // The messages that arrived so far, as syslog sent them ("<84>Jan  5 02:14:29 NAME: TEXT").
  [[nodiscard]] std::vector<std::string> Messages();

 private:
  SystemLogStandIn() = default;
  int socket_ = -1;
  std::vector<std::string> messages_;
};

}  // namespace test_support
