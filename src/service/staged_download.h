#pragma once

// A download the client left in its own folder, taken into the service's staging folder: the
// bytes are copied into a new file of the service's while they are hashed, and only a copy
// whose size and SHA-256 are the release's is kept. The user may change the download at any
// moment, but never the copy, so what was checked is what gets installed.

#include <optional>
#include <string>

#include "items/file_entry.h"

namespace service {

// Copies `source` to `staged` (which must not exist) without following a link anywhere in
// either path, and checks the copy against the entry. Empty when the copy is the release's
// file; otherwise why not, and no copy is left.
[[nodiscard]] std::string StageDownload(const std::string& source, const std::string& staged,
                                        const items::FileEntry& entry);

}  // namespace service
