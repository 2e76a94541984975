/*
 * Decides whether a caller works through the permission manager's pipe or directly, and builds the
 * pipe name from the number. Both the choice and PipeReachable rest on one stored answer: the
 * first question runs the probe, and later ones reuse the result until SetPipeReachable replaces
 * it.
 */
#include "permission_manager/file_manager_factory.h"

#include <utility>

#include "permission_manager/piped_file_management.h"
#include "permission_manager/standard_file_management.h"
#include "platform/named_pipe.h"

namespace PermissionManager {

std::string PermissionManagerPipeName(uint32_t permission_manager_number) {
  // "%d": a number above INT32_MAX names the pipe with a minus sign, on both ends alike.
  return "\\\\.\\pipe\\Velloro" + std::to_string(static_cast<int32_t>(permission_manager_number));
}

FileManagerFactory::FileManagerFactory(uint32_t permission_manager_number)
    : FileManagerFactory(permission_manager_number, platform::WaitForPipe) {}

FileManagerFactory::FileManagerFactory(uint32_t permission_manager_number, PipeProbe probe)
    : permission_manager_number_(permission_manager_number), probe_(std::move(probe)) {}

std::unique_ptr<IClientFileManager> FileManagerFactory::GetFileManager() {
  if (PipeReachable())
    return std::make_unique<PipedFileManagement>(
        PermissionManagerPipeName(permission_manager_number_));
  return std::make_unique<StandardFileManagement>();
}

bool FileManagerFactory::PipeReachable() {
  // An empty optional means "not asked yet", so a failed probe is remembered as well and does not
  // cost its time-out again.
  if (!pipe_reachable_.has_value()) {
    pipe_reachable_ =
        probe_(PermissionManagerPipeName(permission_manager_number_), kPipeProbeTimeoutMs);
  }
  return *pipe_reachable_;
}

// Set before the first question, the value also spares the probe.
void FileManagerFactory::SetPipeReachable(bool reachable) {
  pipe_reachable_ = reachable;
}

}  // namespace PermissionManager
