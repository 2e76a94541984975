#pragma once

// The file version from a file's fixed version information.

#include <optional>
#include <string>

#include "support/executable_version.h"

namespace platform {

// dwFileVersionMS/LS of the file's VS_FIXEDFILEINFO, or none when the file has no readable
// version information. Windows asks the system (GetFileVersionInfoW, VerQueryValueW "\\");
// Linux reads the version resource of a PE image or the version section of an ELF file.
[[nodiscard]] std::optional<support::FixedFileVersion> QueryFileVersion(const std::string& path);

}  // namespace platform
