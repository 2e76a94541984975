#pragma once

// The client's side of an installation by the permission manager: one connection that hands
// the service the signed release (the description's bytes as they arrived and its signature
// file) and asks it to install that release from the downloads in the user's own folder. The
// service checks both again itself; the client learns its verdict and reads its log entries.

#include <string>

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
  [[nodiscard]] virtual ServiceInstallation Install(const SignedRelease& release,
                                                    const std::string& download_folder) = 0;
};

// Over the permission manager's pipe.
class PipeServiceInstaller final : public IServiceInstaller {
 public:
  explicit PipeServiceInstaller(std::string pipe_name) : pipe_name_(std::move(pipe_name)) {}
  [[nodiscard]] ServiceInstallation Install(const SignedRelease& release,
                                            const std::string& download_folder) override;

 private:
  std::string pipe_name_;
};

}  // namespace PermissionManager
