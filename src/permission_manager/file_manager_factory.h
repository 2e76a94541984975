#pragma once

// Hands out the file manager every caller uses. On first use it probes the permission manager's
// pipe once for the whole process; while the pipe is reachable callers get the piped manager,
// otherwise the standard one, which acts directly with the user's own rights.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "permission_manager/client_file_manager.h"

namespace PermissionManager {

// The pipe of the permission manager with the given number: "\\.\pipe\Velloro%d".
[[nodiscard]] std::string PermissionManagerPipeName(uint32_t permission_manager_number);

// How long the first use waits for the pipe to answer.
inline constexpr uint32_t kPipeProbeTimeoutMs = 1000;

class FileManagerFactory {
 public:
  // Asks whether a server listens on the pipe within the time-out.
  using PipeProbe = std::function<bool(const std::string& pipe_name, uint32_t timeout_ms)>;

  // Probes with platform::WaitForPipe.
  explicit FileManagerFactory(uint32_t permission_manager_number);
  FileManagerFactory(uint32_t permission_manager_number, PipeProbe probe);

  // A new manager for the caller, who deletes it when done: a PipedFileManagement, connected
  // to the permission manager, while the pipe is reachable, else a StandardFileManagement.
  [[nodiscard]] std::unique_ptr<IClientFileManager> GetFileManager();

  // Whether the permission manager's pipe answered (probing it on first call).
  [[nodiscard]] bool PipeReachable();
  // Set when the permission manager is activated or released for an installation.
  void SetPipeReachable(bool reachable);

 private:
  uint32_t permission_manager_number_;
  PipeProbe probe_;
  std::optional<bool> pipe_reachable_;
};

}  // namespace PermissionManager
