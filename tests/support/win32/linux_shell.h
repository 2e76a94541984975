#pragma once

// The Windows tests run under Wine, which can start Linux programs: for what only Linux can set
// up (mounts, Unix symbolic links), a test has Wine run a Linux shell command on Linux paths.

#include <string>

namespace test_support {

// Wine's own export: the Linux path of a Windows one; "" outside Wine.
[[nodiscard]] std::string LinuxPath(const std::string& path);

// Runs a Linux shell command line (Wine starts Linux programs, but gives no handle to wait on),
// which writes "ok" or "failed" into `result`: that is waited for, ten seconds at most. True
// when the command succeeded.
[[nodiscard]] bool RunLinuxShell(const std::string& script, const std::string& result);

}  // namespace test_support
