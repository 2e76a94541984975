// The elevated copy of Windows Vista: the privileged steps of a standard user's client, and the
// pipe server for one installation.

#include <string_view>
#include <utility>

#include "permission_manager/permission_manager_service.h"
#include "permission_manager/piped_file_management.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"
#include "support/path_split.h"
#include "support/text.h"

namespace PermissionManager {
namespace {

// The OS bit of Windows Vista: only there does installer detection elevate the copy.
constexpr uint32_t kWindowsVistaBit = 64;
constexpr uint32_t kWaitForActionMs = 30000;
constexpr uint32_t kWaitForStartMs = 1000;
constexpr char kActivateAction[] = "PermissionManagerActivate";
// The copy needs a moment to start listening; on a busy machine more than the first second.
constexpr int kActivationProbes = 10;

}  // namespace

bool PermissionManagerService::IsElevatedCopy() const {
  return host_.paths.client_path.find(kElevatedCopyPrefix) != std::string::npos;
}

std::optional<PermissionManagerService::ElevatedCopy> PermissionManagerService::StartElevatedCopy(
    const std::string& action) {
  if (host_.system_info.OsBit() != kWindowsVistaBit)
    return std::nullopt;
  const std::string copy =
      host_.paths.temporary_folder + kElevatedCopyPrefix + host_.paths.client_base_name + ".exe";
  if (!platform::CopyFileReplacing(host_.paths.client_path, copy)) {
    ShowErrorBox("Unable to create the file: " + copy);
    return ElevatedCopy{false, {}};
  }
  // Elevation comes from the system: a program whose name holds "Update" and whose manifest
  // asks for no level is started with administrator rights once the user agrees.
  platform::ShellStartResult started =
      platform::ShellStart(copy, action, platform::kShowCommandShow);
  return ElevatedCopy{true, std::move(started.process)};
}

bool PermissionManagerService::RunElevatedAction(const std::string& action, bool wait) {
  std::optional<ElevatedCopy> elevated = StartElevatedCopy(action);
  if (!elevated)
    return false;
  // A copy that could not be made has been shown already.
  if (!elevated->made)
    return true;
  platform::ProcessHandle* copy = &elevated->process;
  const platform::WaitOutcome waited = copy->IsOpen()
                                           ? copy->Wait(wait ? kWaitForActionMs : kWaitForStartMs)
                                           : platform::WaitOutcome::kFailed;
  if (wait && waited == platform::WaitOutcome::kTimedOut)
    ShowErrorBox("Timed out waiting for the update client to run action: " + action);
  else if (wait && waited == platform::WaitOutcome::kFailed)
    ShowErrorBox("The installation action failed. Try again.");
  return true;
}

bool PermissionManagerService::ActivatePermissionManager(bool wait) {
  if (host_.file_managers.PipeReachable() || host_.system_info.OsBit() != kWindowsVistaBit)
    return true;
  // The copy would serve no client without a key; such a client installs with its own rights.
  if (host_.release_key == nullptr || host_.release_key->state != config::ReleaseKey::State::kKey)
    return true;
  std::optional<ElevatedCopy> elevated = StartElevatedCopy(kActivateAction);
  if (!elevated)
    return false;
  platform::ProcessHandle* copy = &elevated->process;
  // Gone or refused within the first wait: there will be no server.
  if (!copy->IsOpen() ||
      copy->Wait(wait ? kWaitForActionMs : kWaitForStartMs) != platform::WaitOutcome::kTimedOut) {
    return false;
  }
  bool reachable = false;
  for (int probe = 0; probe < kActivationProbes && !reachable; ++probe) {
    // One connection and its end wake a server that is just starting to listen.
    { const PipedFileManagement first(names_.pipe_name); }
    reachable = platform::WaitForPipe(names_.pipe_name, kPipeProbeTimeoutMs);
    if (!reachable && copy->Wait(kPipeProbeTimeoutMs) != platform::WaitOutcome::kTimedOut)
      break;
  }
  host_.file_managers.SetPipeReachable(reachable);
  if (!reachable)
    return false;
  activated_here_ = true;
  return true;
}

bool PermissionManagerService::ReleasePermissionManager() {
  if (host_.file_managers.PipeReachable() && activated_here_) {
    PipedFileManagement last(names_.pipe_name);
    last.SendFarewell();
    host_.file_managers.SetPipeReachable(false);
    activated_here_ = false;
  }
  return true;
}

std::vector<platform::ExecutableIdentity> PermissionManagerService::TrustedPeers() const {
  std::vector<platform::ExecutableIdentity> trusted;
  const std::optional<platform::ExecutableIdentity> own = platform::OwnExecutable();
  if (own)
    trusted.push_back(*own);
  if (!IsElevatedCopy())
    return trusted;
  // The copy serves the client it was copied from, which started it: a parent of that name.
  const std::optional<platform::ExecutableIdentity> parent = platform::ParentExecutable();
  std::string original = host_.paths.client_base_name;
  if (original.starts_with(kElevatedCopyPrefix))
    original.erase(0, std::string_view(kElevatedCopyPrefix).size());
  if (parent && support::EqualsIgnoreCase(support::SplitPath(parent->path).name, original))
    trusted.push_back(*parent);
  return trusted;
}

}  // namespace PermissionManager
