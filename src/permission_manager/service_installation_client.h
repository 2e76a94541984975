#pragma once

// The client's side of an installation by the permission manager: one connection that hands
// the service the signed release (the description's bytes as they arrived and its signature
// file) and asks it to install that release from the downloads in the user's own folder. The
// service checks both again itself; the client learns its verdict and reads its log entries.
// The connection may start before the installation: the client hands over the release when its
// first download has arrived and names each download as it arrives, so that the service copies
// them while the client still checks them.

#include <mutex>
#include <optional>
#include <string>

#include "platform/named_pipe.h"

namespace PermissionManager {

struct SignedRelease {
  std::string description;
  std::string signature;

  [[nodiscard]] bool empty() const { return description.empty(); }
};

struct ServiceInstallation {
  enum class Outcome {
    kUnreachable,  // no connection, or it broke off: nothing may be assumed of the folder
    kRefused,      // the service did not take the release; nothing was changed
    kFailed,       // the installation failed and was undone as far as it could be
    kInstalled,
  };
  Outcome outcome = Outcome::kUnreachable;
  // kRefused: why.
  std::string refusal;
  // The service's log entries of the installation, formatted as the client log writes them.
  std::string log_text;
};

class IServiceInstaller {
 public:
  virtual ~IServiceInstaller() = default;
  // Tells the service that `file_name` in `download_folder` has arrived whole, handing over the
  // release first if this is the first; the service may copy it ahead of the installation.
  // What the service makes of it shows only in how long Install takes.
  virtual void StageAhead(const SignedRelease& release, const std::string& download_folder,
                          const std::string& file_name) = 0;
  [[nodiscard]] virtual ServiceInstallation Install(const SignedRelease& release,
                                                    const std::string& download_folder) = 0;
};

// Over the permission manager's pipe. StageAhead and Install may be called from different
// threads.
class PipeServiceInstaller final : public IServiceInstaller {
 public:
  explicit PipeServiceInstaller(std::string pipe_name) : pipe_name_(std::move(pipe_name)) {}
  void StageAhead(const SignedRelease& release, const std::string& download_folder,
                  const std::string& file_name) override;
  [[nodiscard]] ServiceInstallation Install(const SignedRelease& release,
                                            const std::string& download_folder) override;

 private:
  // A connection that has handed over `release`, or the service's refusal of it (kRefused),
  // or neither (kUnreachable).
  [[nodiscard]] ServiceInstallation Connect(const SignedRelease& release);

  std::string pipe_name_;
  std::mutex mutex_;
  // Opened by the first StageAhead: the release was taken on it, or the refusal is kept.
  platform::PipeConnection ahead_;
  std::optional<ServiceInstallation> ahead_refusal_;
  bool ahead_tried_ = false;
};

}  // namespace PermissionManager
