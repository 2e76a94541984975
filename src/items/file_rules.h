#pragma once

// The rules by which the client decides whether its copy of a listed file is out of date:
// by version, by date and by CRC-32, each logged as it is evaluated. A rule that cannot read
// the client file leans towards fetching, except the CRC rule, which then says nothing.

#include <cstdint>
#include <string>

#include "items/file_entry.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"

namespace items {

class FileRules {
 public:
  FileRules(clientlog::ClientLog& log, PermissionManager::FileManagerFactory& file_managers)
      : log_(log), file_managers_(file_managers) {}

  // Whether `entry` (its local path set) must be fetched: never for size 0, always when no
  // rule is given or the client lacks the file, else when any given rule says so. Sets the
  // entry's download-needed flag and, for a needed file, whether `download_folder` already
  // holds `temporary_name` in full (as the entry's size and CRC say). An empty `server_crc` means
  // no CRC rule.
  bool DecideFile(FileEntry& entry, const std::string& download_folder,
                  const std::string& temporary_name, int32_t size,
                  const std::string& server_version, const std::string& server_date,
                  const std::string& server_crc);

  // True when `server_version` is newer than the file's, or the file has no version.
  bool CompareFileVersion(const std::string& local_path, const std::string& server_version);
  // True when the MS-DOS time in hexadecimal is later than the file's last write, or the file
  // cannot be found.
  bool CompareFileDate(const std::string& local_path, const std::string& server_date);
  // True when the file exists, is not a link, the low 32 bits of its size are `size` and its
  // CRC-32 is `crc`: a download left by another release may have the same size. An entry
  // without a CRC (0) has nothing to compare, so the size alone decides for it.
  bool IsAlreadyDownloaded(const std::string& path, int32_t size, uint32_t crc);

 private:
  bool CompareFileCrc(const std::string& local_path, const std::string& server_crc);

  clientlog::ClientLog& log_;
  PermissionManager::FileManagerFactory& file_managers_;
};

}  // namespace items
