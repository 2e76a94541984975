#pragma once

// An unprivileged user of the machine for tests of rights (Linux, run as root): the tests give
// it files and run programs as it. Windows tests have no such user.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class OtherUser {
 public:
  // "nobody", when this process runs as root on Linux; otherwise none, and `why_not` says why.
  [[nodiscard]] static std::optional<OtherUser> Find(std::string& why_not);

  // Gives the file or folder, and everything below a folder, to the user.
  void Own(const std::string& path) const;
  // Runs the program as the user, without root's groups, to its end: its exit code as
  // RunProgram gives it.
  [[nodiscard]] uint32_t Run(const std::string& program,
                             const std::vector<std::string>& arguments) const;

 private:
  uint32_t uid_ = 0;
  uint32_t gid_ = 0;
};

}  // namespace test_support
