#pragma once

// Facts about the machine and about the client itself. The machine facts are found on first
// request and kept; a fact that cannot be found stays empty ("unknown" and 0 for the version)
// and is looked for again on the next request. The path facts are computed on every request.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_facts.h"

namespace startup {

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
[[nodiscard]] std::optional<OsIdentity> IdentifyOsVersion(const platform::OsVersion& version);

// Where SystemInfo asks for the machine facts; tests put their own in.
struct SystemFactQueries {
  std::function<platform::OsVersion()> os_version = platform::QueryOsVersion;
  std::function<std::optional<std::string>()> user_name = platform::QueryUserName;
  std::function<std::optional<platform::HostFacts>()> host_facts = platform::QueryHostFacts;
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

// The client executable's full path.
[[nodiscard]] std::string ClientPath();
// Drive and directory of the client, ending with a separator ("C:\" in the root of a drive).
[[nodiscard]] std::string ClientFolder();
// The client's drive without a separator ("C:"); empty on Linux.
[[nodiscard]] std::string ClientDrive();
// The client's file name without folder and extension.
[[nodiscard]] std::string ClientBaseName();
// The user's temporary folder, ending with a separator.
[[nodiscard]] std::string TemporaryFolder();

// The same facts of a given client path.
[[nodiscard]] std::string FolderOfPath(std::string_view path);
[[nodiscard]] std::string DriveOfPath(std::string_view path);
[[nodiscard]] std::string BaseNameOfPath(std::string_view path);

}  // namespace startup
