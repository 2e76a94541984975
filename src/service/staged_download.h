#pragma once

// A download the client left in its own folder, taken into the service's staging folder: the
// bytes are copied into a new file of the service's while they are hashed, and only a copy
// whose size and SHA-256 are the release's is kept. The user may change the download at any
// moment, but never the copy, so what was checked is what gets installed.

#include <atomic>
#include <cstdint>
#include <string>

#include "items/file_entry.h"
#include "platform/crypto.h"

namespace service {

// What a copy holds, measured on the bytes written.
struct HashedCopy {
  // Empty when the copy was made; otherwise why not, and no copy is left.
  std::string refusal;
  uint64_t size = 0;
  platform::Sha256Digest sha256{};
};

// Copies `source` to `staged` (which must not exist) without following a link anywhere in
// either path, hashing the bytes as they are written. A source of more than `limit` bytes is
// refused, as is the copy once `stop` is set.
[[nodiscard]] HashedCopy CopyHashed(const std::string& source, const std::string& staged,
                                    uint64_t limit, const std::atomic<bool>* stop = nullptr);

// The copy of CopyHashed, checked against the entry. Empty when the copy is the release's
// file; otherwise why not, and no copy is left.
[[nodiscard]] std::string StageDownload(const std::string& source, const std::string& staged,
                                        const items::FileEntry& entry);

// Empty when the copy has the entry's size and SHA-256; otherwise why not.
[[nodiscard]] std::string CheckCopy(const HashedCopy& copy, const items::FileEntry& entry);

}  // namespace service
