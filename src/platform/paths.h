#pragma once

// Where the client itself and the user's temporary folder are, and the platform's form of a path.

#include <string>
#include <string_view>

namespace platform {

// Full path of the running executable (GetModuleFileNameW, /proc/self/exe).
[[nodiscard]] std::string ExecutablePath();

// The user's temporary folder, ending with a separator (GetTempPathW; on Linux $TMPDIR or /tmp).
[[nodiscard]] std::string TemporaryFolder();

// The folder separator of the platform: "\\" on Windows, "/" on Linux.
[[nodiscard]] char PreferredSeparator();

// Separators made the platform's own, runs of separators collapsed (a UNC start kept), a
// leading "." made absolute against the current folder.
[[nodiscard]] std::string NormalizePath(std::string_view path);

}  // namespace platform
