#pragma once

// Child processes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with the arguments (quoted as the Windows C runtime splits them), in the
  // caller's folder and environment. A failed start gives an object that is not running.
  [[nodiscard]] static ChildProcess Start(const std::string& program,
                                          const std::vector<std::string>& arguments);

  [[nodiscard]] bool IsStarted() const;
  // The exit code once the process has ended within the time-out; none while it runs.
  [[nodiscard]] std::optional<uint32_t> Wait(uint32_t timeout_ms);
  bool Terminate();

 private:
  intptr_t handle_ = -1;
};

}  // namespace platform
