#include "items/file_rules.h"

#include <memory>
#include <optional>

#include "items/dos_date_time.h"
#include "items/item_text.h"
#include "items/version_rules.h"
#include "platform/file_find.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "transport/file_crc.h"

namespace items {

bool FileRules::DecideFile(FileEntry& entry, const std::string& download_folder,
                           const std::string& temporary_name, int32_t size,
                           const std::string& server_version, const std::string& server_date,
                           const std::string& server_crc) {
  log_.LogPair("Checking file", entry.local_path);
  // The size rule comes first: a file without a size is never fetched, present or not.
  if (size == 0) {
    log_.LogPair("Zero byte file will not be retrieved", entry.local_path);
    return false;
  }
  bool needed = false;
  // With no rule to compare by, the file is fetched even when the client has a copy.
  if (server_version.empty() && server_date.empty() && server_crc.empty()) {
    log_.LogLine("File added");
    needed = true;
  } else if (platform::ReadAttributes(entry.local_path) == platform::kInvalidFileAttributes) {
    log_.LogLine("File added - not on user system.");
    needed = true;
  } else {
    // Every given rule is evaluated and logged, even once one has asked for the file.
    if (!server_version.empty())
      needed = CompareFileVersion(entry.local_path, server_version) || needed;
    // Each call stands to the left of "||" so that it runs even when `needed` is already true; the
    // other way round, short-circuiting would skip the rule and its log line.
    if (!server_date.empty())
      needed = CompareFileDate(entry.local_path, server_date) || needed;
    if (!server_crc.empty())
      needed = CompareFileCrc(entry.local_path, server_crc) || needed;
  }
  // The flag stays true for a file that is already downloaded, since InstallFiles skips entries
  // without it. The path checked next is the one the installation later moves the file from,
  // provided `temporary_name` equals the entry's own.
  entry.download_needed = needed;
  if (needed)
    entry.already_downloaded = IsAlreadyDownloaded(
        download_folder + platform::PreferredSeparator() + temporary_name, size, entry.crc);
  return needed;
}

bool FileRules::CompareFileVersion(const std::string& local_path,
                                   const std::string& server_version) {
  const std::string client_version = GetFileVersionString(local_path);
  if (client_version.empty()) {
    log_.LogLine("File version not readable -- download new version.");
    return true;
  }
  // Only 1 counts as newer. Equal versions give 0 and a server text that is no version, such as
  // "2.x", gives kFirstVersionInvalid, so neither asks for the file.
  const bool newer = CompareVersions(server_version, client_version) == 1;
  log_.LogLine(
      "Compare versions: " + server_version + ", " + client_version + " - " +
      (newer ? "File added, server version newer." : "File not added, client version newer."));
  return newer;
}

bool FileRules::CompareFileDate(const std::string& local_path, const std::string& server_date) {
  const std::optional<platform::FoundFile> found = platform::FindFile(local_path);
  if (!found) {
    log_.LogLine("File time-stamp not readable -- download new version.");
    return true;
  }
  // The document's time has no zone; it is compared as it stands with the UTC file time.
  const platform::FileTime server_time = DosDateTimeToFileTime(ParseHexPrefix(server_date));
  // Equal times do not ask for the file.
  if (server_time > found->last_write) {
    log_.LogLine("File added - Timestamp is more recent at the server.");
    return true;
  }
  log_.LogLine("File not added - Timestamp is older at the server.");
  return false;
}

bool FileRules::CompareFileCrc(const std::string& local_path, const std::string& server_crc) {
  const uint32_t expected = ParseHexPrefix(server_crc);
  // The temporary file manager lives until the end of this full expression, so it outlasts the
  // computation that uses it.
  const transport::FileCrc client =
      transport::ComputeFileCrc(*file_managers_.GetFileManager(), local_path);
  // A client file that cannot be read gives no vote, which leaves the decision to the version and
  // date rules.
  if (client.error != 0)
    return false;
  if (client.crc != expected) {
    log_.LogLine("File added");
    return true;
  }
  log_.LogLine("Client file CRC matches server. File will not be downloaded.");
  return false;
}

bool FileRules::IsAlreadyDownloaded(const std::string& path, int32_t size, uint32_t crc) {
  const std::optional<platform::FoundFile> found = platform::FindFile(path);
  // Both sizes are compared as unsigned 32-bit values. A 3 GiB file has the int32_t size
  // -1073741824, which becomes 3221225472 and matches the size found on disk.
  if (!found || static_cast<uint32_t>(found->size) != static_cast<uint32_t>(size))
    return false;
  // Opened without following links: the installation would put a link in place of the file.
  const std::unique_ptr<PermissionManager::IClientFileManager> file =
      file_managers_.GetFileManager();
  // Without a CRC the content is not read; the file must still open, so one that cannot be opened
  // is fetched again.
  if (crc == 0) {
    if (!file->OpenFile(path, platform::kGenericRead, platform::kOpenExisting,
                        platform::kFileFlagOpenReparsePoint)) {
      return false;
    }
    file->CloseFile();
  } else {
    const transport::FileCrc downloaded = transport::ComputeFileCrc(
        *file, path, transport::FileSha256::kSkip, platform::kFileFlagOpenReparsePoint);
    if (downloaded.error != 0)
      return false;
    if (downloaded.crc != crc) {
      log_.LogLine("The file in the download folder is not the server's; it will be fetched again");
      return false;
    }
  }
  log_.LogLine("File already downloaded");
  return true;
}

}  // namespace items
