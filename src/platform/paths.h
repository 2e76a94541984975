#pragma once

// Where the client itself and the user's temporary folder are.

#include <string>

namespace platform {

// Full path of the running executable (GetModuleFileNameW, /proc/self/exe).
[[nodiscard]] std::string ExecutablePath();

// The user's temporary folder, ending with a separator (GetTempPathW; on Linux $TMPDIR or /tmp).
[[nodiscard]] std::string TemporaryFolder();

// The folder separator of the platform: "\\" on Windows, "/" on Linux.
[[nodiscard]] char PreferredSeparator();

}  // namespace platform
