#include "permission_manager/file_manager_factory.h"

#include <mutex>
#include <utility>

#include "permission_manager/standard_file_management.h"
#include "platform/named_pipe.h"

namespace PermissionManager {

std::string PermissionManagerPipeName(uint32_t permission_manager_number) {
  // "%d": a number above INT32_MAX names the pipe with a minus sign, on both ends alike.
  return "\\\\.\\pipe\\Velloro" + std::to_string(static_cast<int32_t>(permission_manager_number));
}

FileManagerFactory::FileManagerFactory(uint32_t permission_manager_number, ServiceUse use)
    : FileManagerFactory(permission_manager_number, platform::WaitForPipe, use) {}

FileManagerFactory::FileManagerFactory(uint32_t permission_manager_number, PipeProbe probe,
                                       ServiceUse use)
    : permission_manager_number_(permission_manager_number),
      probe_(std::move(probe)),
      use_(use),
      make_installer_([](const std::string& pipe_name) {
        return std::make_unique<PipeServiceInstaller>(pipe_name);
      }) {}

std::unique_ptr<IClientFileManager> FileManagerFactory::GetFileManager() {
  // Downloads, the log, the status file and every look at installed files are the user's own
  // business; only the installation of a release goes to the service.
  return std::make_unique<StandardFileManagement>();
}

bool FileManagerFactory::PipeReachable() {
  const std::lock_guard lock(mutex_);
  if (!pipe_reachable_.has_value()) {
    const bool answered =
        probe_(PermissionManagerPipeName(permission_manager_number_), kPipeProbeTimeoutMs);
    unused_without_key_ = answered && use_ == ServiceUse::kNoReleaseKey;
    pipe_reachable_ = answered && use_ == ServiceUse::kAllowed;
  }
  return *pipe_reachable_;
}

bool FileManagerFactory::ServiceUnusedWithoutKey() {
  (void)PipeReachable();
  const std::lock_guard lock(mutex_);
  return unused_without_key_;
}

std::unique_ptr<IServiceInstaller> FileManagerFactory::GetServiceInstaller() {
  if (!PipeReachable())
    return nullptr;
  return make_installer_(PermissionManagerPipeName(permission_manager_number_));
}

void FileManagerFactory::SetPipeReachable(bool reachable) {
  const std::lock_guard lock(mutex_);
  pipe_reachable_ = reachable && use_ == ServiceUse::kAllowed;
}

}  // namespace PermissionManager
