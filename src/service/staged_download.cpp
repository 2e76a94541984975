#include "service/staged_download.h"

#include <vector>

#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/no_follow_file.h"

namespace service {
namespace {

constexpr size_t kPiece = size_t{1024} * 1024;

std::string CopyAndCheck(platform::NoFollowFile& from, platform::NoFollowFile& to,
                         const items::FileEntry& entry) {
  if (!entry.sha256)
    return "the release gives no SHA-256 for it";
  platform::Sha256 hash;
  std::vector<uint8_t> piece(kPiece);
  uint64_t total = 0;
  const auto expected = static_cast<uint64_t>(static_cast<uint32_t>(entry.size));
  for (;;) {
    const std::optional<size_t> count = from.Read(piece.data(), piece.size());
    if (!count)
      return "it cannot be read";
    if (*count == 0)
      break;
    total += *count;
    // More than the release lists is never copied in whole.
    if (total > expected)
      return "it is larger than the release lists";
    hash.Update(piece.data(), *count);
    if (!to.Write(piece.data(), *count))
      return "the copy cannot be written";
  }
  if (total != expected)
    return "it is smaller than the release lists";
  if (hash.Finish() != *entry.sha256)
    return "its SHA-256 is not the release's";
  return {};
}

}  // namespace

std::string StageDownload(const std::string& source, const std::string& staged,
                          const items::FileEntry& entry) {
  platform::NoFollowFileOpening from = platform::NoFollowFile::OpenForReading(source);
  if (!from.opened())
    return "it cannot be opened: " + from.reason;
  platform::NoFollowFileOpening to = platform::NoFollowFile::CreateNew(staged);
  if (!to.opened())
    return "the copy cannot be made: " + to.reason;
  std::string refusal = CopyAndCheck(from.file, to.file, entry);
  to.file = platform::NoFollowFile();
  if (!refusal.empty())
    (void)platform::RemoveFile(staged);
  return refusal;
}

}  // namespace service
