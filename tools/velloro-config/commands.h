#pragma once

// The tool's commands. Each returns the process exit code and writes its messages to the
// streams it is given.

#include <iosfwd>

#include "command_line.h"

namespace velloro_config {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;   // a file could not be read, written or understood
inline constexpr int kExitBadInput = 2;  // usage errors and bad field values

[[nodiscard]] int RunRecord(const Options& options, std::ostream& errors);
[[nodiscard]] int RunEmbed(const Options& options, std::ostream& errors);
[[nodiscard]] int RunShow(const Options& options, std::ostream& out, std::ostream& errors);

}  // namespace velloro_config
