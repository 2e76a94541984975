#pragma once

// Facts about the machine as update descriptions and texts use them. Each is found on first
// request and kept; a fact that cannot be found stays empty ("unknown" and 0 for the version)
// and is looked for again on the next request.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/system_facts.h"

namespace platform {

inline constexpr char kUnknownOsName[] = "unknown";

// The Windows version as update descriptions name it: one bit for the OS attribute of update
// items, and the name for the log and %Platform%.
struct OsIdentity {
  uint32_t bit = 0;
  std::string name;
};

// The row of the version table for `version`; none for a Windows version the table does not
// know (NT 6.1 and later among them). Other platforms take the row of bit 127, named by the
// system itself ("Linux 6.1.0").
[[nodiscard]] std::optional<OsIdentity> IdentifyOsVersion(const OsVersion& version);

// Where SystemInfo asks for the machine facts; tests put their own in.
struct SystemFactQueries {
  std::function<OsVersion()> os_version = QueryOsVersion;
  std::function<std::optional<std::string>()> user_name = QueryUserName;
  std::function<std::optional<HostFacts>()> host_facts = QueryHostFacts;
};

class SystemInfo {
 public:
  SystemInfo() = default;
  explicit SystemInfo(SystemFactQueries queries) : queries_(std::move(queries)) {}
  SystemInfo(const SystemInfo&) = delete;
  SystemInfo& operator=(const SystemInfo&) = delete;

  // 0 while the version is not recognised.
  [[nodiscard]] uint32_t OsBit();
  // "unknown" while the version is not recognised.
  [[nodiscard]] std::string OsName();
  [[nodiscard]] std::string UserName();
  // Dotted IPv4 address of the host name; empty without a network configuration.
  [[nodiscard]] std::string IpAddress();
  [[nodiscard]] std::string HostName();

 private:
  void DetermineVersionLocked();
  void DetermineHostLocked();

  SystemFactQueries queries_;
  std::mutex mutex_;
  uint32_t os_bit_ = 0;
  std::string os_name_ = kUnknownOsName;
  std::string user_name_;
  std::string ip_address_;
  std::string host_name_;
};

}  // namespace platform
