#pragma once

// Hands out the file manager every caller uses, the standard one, which acts directly with the
// user's own rights, and says whether the permission manager's service is there to install a
// release: on first use it probes the service's pipe once for the whole process. The service
// does no file operations for a client; it installs a signed release itself (release
// installation through IServiceInstaller), and it serves only clients that carry a release key.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/service_installation_client.h"

namespace PermissionManager {

// The pipe of the permission manager with the given number: "\\.\pipe\Velloro%d".
[[nodiscard]] std::string PermissionManagerPipeName(uint32_t permission_manager_number);

// How long the first use waits for the pipe to answer.
inline constexpr uint32_t kPipeProbeTimeoutMs = 1000;

// Whether a client may have the service install its releases: only one that carries its
// vendor's release key, since the service installs only what that key signed.
enum class ServiceUse { kAllowed, kNoReleaseKey };

class FileManagerFactory {
 public:
  // Asks whether a server listens on the pipe within the time-out.
  using PipeProbe = std::function<bool(const std::string& pipe_name, uint32_t timeout_ms)>;
  using InstallerMaker = std::function<std::unique_ptr<IServiceInstaller>(const std::string&)>;

  // Probes with platform::WaitForPipe.
  explicit FileManagerFactory(uint32_t permission_manager_number,
                              ServiceUse use = ServiceUse::kAllowed);
  FileManagerFactory(uint32_t permission_manager_number, PipeProbe probe,
                     ServiceUse use = ServiceUse::kAllowed);

  // A new StandardFileManagement for the caller, who deletes it when done.
  [[nodiscard]] std::unique_ptr<IClientFileManager> GetFileManager();

  // Whether the permission manager is there for this client (probing its pipe on first call):
  // never for a client without a release key.
  [[nodiscard]] bool PipeReachable();
  // Set when the permission manager is activated or released for an installation.
  void SetPipeReachable(bool reachable);
  // Whether a service answered that this client may not use, having no release key.
  [[nodiscard]] bool ServiceUnusedWithoutKey();

  // What installs a release through the service; none while it is not reachable.
  [[nodiscard]] std::unique_ptr<IServiceInstaller> GetServiceInstaller();
  // Tests stand in for the pipe.
  void SetInstallerMaker(InstallerMaker maker) { make_installer_ = std::move(maker); }

 private:
  uint32_t permission_manager_number_;
  PipeProbe probe_;
  ServiceUse use_;
  InstallerMaker make_installer_;
  // The download run, the window and the finishing step ask from threads of their own.
  std::mutex mutex_;
  std::optional<bool> pipe_reachable_;
  bool unused_without_key_ = false;
};

}  // namespace PermissionManager
