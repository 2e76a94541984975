#pragma once

// CRC-32 as IEEE 802.3 defines it (reflected polynomial 0xEDB88320, all bits set at the start,
// complemented at the end): the checksum that update descriptions give for file contents and
// that the tamper check computes over document text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/file_manager_factory.h"

namespace support {

// Extends `crc`, the finished CRC-32 of the bytes before `data` (0 for none), by `length`
// bytes and returns the finished CRC-32 of them all. The complements at start and end happen
// inside, so calls chain: Crc32Update(Crc32Update(0, a, n), b, m) is the CRC of a then b.
// Uses carry-less multiplication where the processor has it; every path gives the same result.
[[nodiscard]] uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

// Stateless; both operations are static.
class CCrc32Static {
 public:
  virtual ~CCrc32Static() = default;

  // Error code of ComputeFile when a read fails with an exception (ERROR_CRC on Windows).
  static constexpr uint32_t kReadFailed = 23;

  // The CRC of the file's bytes, read through a manager from `file_managers` so that the
  // permission manager reads it when it is active. 0 on success; the system error code of the
  // failed open (with `crc` 0); kReadFailed when a read throws.
  [[nodiscard]] static uint32_t ComputeFile(PermissionManager::FileManagerFactory& file_managers,
                                            const std::string& path, uint32_t& crc) {
    return ComputeFile(*file_managers.GetFileManager(), path, crc);
  }
  // The same through a given manager, which ends with its file closed.
  [[nodiscard]] static uint32_t ComputeFile(PermissionManager::IClientFileManager& file_manager,
                                            const std::string& path, uint32_t& crc);

  // The CRC of both bytes of every UTF-16 code unit, low byte first, skipping space, tab, LF
  // and CR wherever they stand. Always 0.
  static uint32_t ComputeText(std::u16string_view text, uint32_t& crc);
  // `text` taken as UTF-8 and computed as its UTF-16 form.
  static uint32_t ComputeText(std::string_view text, uint32_t& crc);
};

}  // namespace support
