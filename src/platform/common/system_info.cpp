#include "platform/system_info.h"

namespace platform {

std::optional<OsIdentity> IdentifyOsVersion(const OsVersion& version) {
  switch (version.platform) {
    case OsPlatform::kWindows9x:
      switch (version.minor) {
        case 0:
          return OsIdentity{1, "Windows 95"};
        case 10:
          return OsIdentity{2, "Windows 98"};
        case 90:
          return OsIdentity{2, "Windows Me"};
        default:
          return std::nullopt;
      }
    case OsPlatform::kWindowsNt:
      if (version.major <= 4)
        return OsIdentity{4, "Windows NT"};
      if (version.major == 5 && version.minor == 0)
        return OsIdentity{8, "Windows 2000"};
      if (version.major == 5 && version.minor == 1)
        return OsIdentity{16, "Windows XP"};
      if (version.major == 5 && version.minor == 2)
        return OsIdentity{32, "Windows 2003"};
      if (version.major == 6 && version.minor == 0)
        return OsIdentity{64, "Windows Vista"};
      return std::nullopt;
    case OsPlatform::kOther:
      return OsIdentity{127, version.name};
  }
  return std::nullopt;
}

uint32_t SystemInfo::OsBit() {
  std::lock_guard lock(mutex_);
  DetermineVersionLocked();
  return os_bit_;
}

std::string SystemInfo::OsName() {
  std::lock_guard lock(mutex_);
  DetermineVersionLocked();
  return os_name_;
}

std::string SystemInfo::UserName() {
  std::lock_guard lock(mutex_);
  if (user_name_.empty()) {
    if (std::optional<std::string> name = queries_.user_name())
      user_name_ = *name;
  }
  return user_name_;
}

std::string SystemInfo::IpAddress() {
  std::lock_guard lock(mutex_);
  DetermineHostLocked();
  return ip_address_;
}

std::string SystemInfo::HostName() {
  std::lock_guard lock(mutex_);
  DetermineHostLocked();
  return host_name_;
}

void SystemInfo::DetermineVersionLocked() {
  if (os_bit_ != 0)
    return;
  if (std::optional<OsIdentity> identity = IdentifyOsVersion(queries_.os_version())) {
    os_bit_ = identity->bit;
    os_name_ = identity->name;
  }
}

void SystemInfo::DetermineHostLocked() {
  if (!host_name_.empty() || !ip_address_.empty())
    return;
  if (std::optional<HostFacts> facts = queries_.host_facts()) {
    host_name_ = facts->host_name;
    ip_address_ = facts->ipv4_address;
  }
}

}  // namespace platform
