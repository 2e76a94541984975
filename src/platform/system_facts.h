#pragma once

// Facts about the machine and the user, as the system gives them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class OsPlatform : uint32_t { kWindows9x, kWindowsNt, kOther };

struct OsVersion {
  OsPlatform platform = OsPlatform::kOther;
  uint32_t major = 0;
  uint32_t minor = 0;
  // The system's own name for itself where Windows' version table has no row for it (Linux:
  // the kernel name and release, "Linux 6.1.0"); empty on Windows.
  std::string name;
};

// GetVersionExW on Windows; uname on Linux.
[[nodiscard]] OsVersion QueryOsVersion();

// The name of the user the process runs as (GetUserNameW, getpwuid).
[[nodiscard]] std::optional<std::string> QueryUserName();

struct HostFacts {
  std::string host_name;
  std::string ipv4_address;  // dotted form of the first IPv4 address of the host name
};

// The host name and its first IPv4 address; none when the name cannot be had or resolved.
[[nodiscard]] std::optional<HostFacts> QueryHostFacts();

// GetProfileInt("General", "Language", 0) on Windows; 0 on Linux.
[[nodiscard]] uint32_t ProfileLanguage();

// The user's interface languages as Windows language identifiers, most preferred first: on
// Windows the user's UI language (GetUserDefaultUILanguage); on Linux the languages of
// LANGUAGE (unless the locale is "C" or "POSIX"), then that of the locale (the first of LC_ALL,
// LC_MESSAGES and LANG that is set). Languages without a Windows identifier are left out; the
// list may be empty.
[[nodiscard]] std::vector<uint32_t> UserUiLanguages();

// The thread's locale identifier (GetThreadLocale). Linux maps the language of LC_MESSAGES /
// LANG to the Windows identifier of that language (0x409 for en_US), 0x409 when unknown.
[[nodiscard]] uint32_t ThreadLocaleId();

}  // namespace platform
