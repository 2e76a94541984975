#pragma once

// Opening a zip archive for minizip's unzip interface. Only the zip extractor uses it; the back
// ends differ in how a UTF-8 path reaches the file system.

#include <unzip.h>

#include <string>

namespace platform {

// The archive at `path`, or nullptr when it cannot be opened or is no zip archive. Closed with
// unzClose. Windows opens the path as UTF-16 through minizip's wide Win32 file functions.
[[nodiscard]] unzFile OpenZipArchive(const std::string& path);

}  // namespace platform
