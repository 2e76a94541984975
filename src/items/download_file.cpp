#include "items/download_file.h"

#include <utility>

#include "items/directory_tags.h"
#include "items/file_installation.h"
#include "items/item_node_list.h"
#include "items/item_text.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace items {

DownloadFile::DownloadFile(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                           PermissionManager::FileManagerFactory& file_managers,
                           DirTagTranslator translate_tag)
    : system_info_(system_info),
      log_(log),
      file_managers_(file_managers),
      translate_tag_(std::move(translate_tag)),
      rules_(log, file_managers) {}

bool DownloadFile::ReadNode(const xml::Node& element, const std::string& context) {
  const uint32_t os_bit = system_info_.OsBit();
  // Nested folders first, each completely, so their files come before this element's own.
  const bool read =
      ReadDirectoryChildren(element, context, os_bit, log_, translate_tag_,
                            [this](const xml::Node& directory, const std::string& folder) {
                              return ReadNode(directory, folder);
                            });
  if (!read)
    return false;
  ItemNodeList files(os_bit, log_);
  files.Select(element, "File");
  while (files.Next())
    ReadFile(files, context);
  return true;
}

void DownloadFile::ReadFile(ItemNodeList& files, const std::string& folder) {
  const std::string name = files.Attribute("Name");
  // Without an enclosing folder the path starts at the root of the current drive.
  const std::string joined = folder + "\\" + name;
  FileEntry entry;
  // The number follows from the entries kept so far, so a dropped file leaves its number to the
  // next: with two entries listed, each candidate is UpdateFile3 until one is kept.
  entry.temporary_name = "UpdateFile" + std::to_string(files_.size() + 1);
  entry.local_path = platform::NormalizePath(joined);
  if (IsTrueFlag(files.Attribute("IgnoreIfMissing")) &&
      platform::ReadAttributes(joined) == platform::kInvalidFileAttributes) {
    return;
  }
  entry.size = ParseDecimalPrefix(files.Attribute("Size"));
  entry.crc = ParseHexPrefix(files.Attribute("CRC"));
  entry.sha256 = platform::ParseSha256Hex(files.Attribute("SHA256"));
  const std::string server_crc =
      IsTrueFlag(files.Attribute("ByCRC")) ? files.Attribute("CRC") : std::string();
  // The entry goes in with its path, size and checksums filled; a false result drops it before it
  // is listed or counted.
  if (!rules_.DecideFile(entry, download_folder_, entry.temporary_name, entry.size,
                         files.Attribute("ByVersion"), files.Attribute("ByDate"), server_crc)) {
    return;
  }
  entry.remote_path = files.Attribute("Src") + name;
  entry.register_server = IsTrueFlag(files.Attribute("Register"));
  entry.unzip = IsTrueFlag(files.Attribute("Unzip"));
  entry.hidden = IsTrueFlag(files.Attribute("Hidden"));
  entry.read_only = IsTrueFlag(files.Attribute("ReadOnly"));
  // Keeps the total in step with the list: an entry already downloaded is still installed but adds
  // no bytes.
  if (!entry.already_downloaded)
    total_bytes_ += static_cast<uint32_t>(entry.size);
  files_.push_back(std::move(entry));
}

bool DownloadFile::Apply(const std::string& context) {
  return InstallFiles(files_, download_folder_, {log_, file_managers_});
}

}  // namespace items
