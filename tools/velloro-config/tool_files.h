#pragma once

// Whole-file reads and writes for the tool's commands. Paths are UTF-8.

#include <optional>
#include <string>

namespace velloro_config {

// None when the file cannot be opened or read.
[[nodiscard]] std::optional<std::string> ReadFile(const std::string& path);
// Replaces the file; false when it cannot be written whole.
[[nodiscard]] bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace velloro_config
