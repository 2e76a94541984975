#include "platform/posix/service_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.h"

namespace platform::posix {
namespace {

constexpr char kDefaultServiceFolder[] = "/run/velloro";

// A folder, not a link to one, that only its owner may change.
bool IsClosedFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string ServiceFolder() {
  std::string folder = EnvironmentValue("VELLORO_SERVICE_RUNTIME_DIR").value_or("");
  if (folder.empty())
    return kDefaultServiceFolder;
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

std::string ServiceFilePath(std::string_view name) {
  return ServiceFolder() + "/" + std::string(name);
}

bool MakeServiceFolder() {
  const std::string folder = ServiceFolder();
  // The mode is given explicitly: the service's umask must not open it further or close it to
  // the clients that have to reach the socket.
  if (::mkdir(folder.c_str(), 0755) == 0)
    (void)::chmod(folder.c_str(), 0755);
  else if (errno != EEXIST)
    return false;
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && IsClosedFolder(info) && info.st_uid == ::geteuid();
}

bool IsTrustedServiceFolder() {
  struct stat info {};
  return ::lstat(ServiceFolder().c_str(), &info) == 0 && IsClosedFolder(info) &&
         (info.st_uid == 0 || info.st_uid == ::geteuid());
}

}  // namespace platform::posix
