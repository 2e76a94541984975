#pragma once

// Hands out the file manager every caller uses. On first use it probes the permission manager's
// pipe once for the whole process; while the pipe is reachable callers get the piped manager,
// otherwise the standard one, which acts directly with the user's own rights.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "permission_manager/client_file_manager.h"

namespace PermissionManager {

// The pipe of the permission manager with the given number: "\\.\pipe\Velloro%d".
[[nodiscard]] std::string PermissionManagerPipeName(uint32_t permission_manager_number);

class FileManagerFactory {
 public:
  explicit FileManagerFactory(uint32_t permission_manager_number);

  // A new manager for the caller, who deletes it when done.
  [[nodiscard]] std::unique_ptr<IClientFileManager> GetFileManager();

  // Whether the permission manager's pipe answered (probing it on first call).
  [[nodiscard]] bool PipeReachable();
  // Set when the permission manager is activated or released for an installation.
  void SetPipeReachable(bool reachable);

 private:
  uint32_t permission_manager_number_;
  std::optional<bool> pipe_reachable_;
};

}  // namespace PermissionManager
