#pragma once

// The loopback servers started for the test run by tests/support/servers/loopback_servers (a
// CTest fixture). The fixture writes their ports to a file named by VELLORO_TEST_SERVERS.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace test_support {

class LoopbackServers {
 public:
  // None when the variable is not set or the file cannot be read.
  [[nodiscard]] static std::optional<LoopbackServers> Load();

  [[nodiscard]] std::string Text(const std::string& key) const;
  [[nodiscard]] uint16_t Port(const std::string& key) const;
  // A folder of the servers (a Linux path) as this program reaches it: through drive Z: under
  // Wine.
  [[nodiscard]] std::string Folder(const std::string& key) const;

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace test_support
