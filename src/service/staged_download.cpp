#include "service/staged_download.h"

#include <algorithm>
#include <array>
#include <future>
#include <span>
#include <system_error>
#include <vector>

#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/no_follow_file.h"

namespace service {
namespace {

constexpr size_t kPiece = size_t{1024} * 1024;

// Writes the pieces in order on a thread of their own, so that the next piece is read and
// hashed while the last one is written: the bytes written are always those hashed, from a
// buffer nobody else can change.
class PieceWriter {
 public:
  // Without `threaded` every piece is written at once, here (a file of one piece).
  PieceWriter(platform::NoFollowFile& file, bool threaded) : file_(file), threaded_(threaded) {}
  // Waits for the piece on its way, if any.
  ~PieceWriter() { (void)Finish(); }
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Starts writing `piece`, once the one before it is written; false when that one failed.
  bool Write(std::span<const uint8_t> piece) {
    if (!Finish())
      return false;
    if (!threaded_)
      return file_.Write(piece.data(), piece.size());
    try {
      writing_ = std::async(std::launch::async,
                            [this, piece] { return file_.Write(piece.data(), piece.size()); });
    } catch (const std::system_error&) {
      return file_.Write(piece.data(), piece.size());  // no thread to be had: written here
    }
    return true;
  }
  // True when every piece was written.
  bool Finish() {
    if (!writing_.valid())
      return ok_;
    ok_ = writing_.get() && ok_;
    return ok_;
  }

 private:
  platform::NoFollowFile& file_;
  bool threaded_;
  std::future<bool> writing_;
  bool ok_ = true;
};

std::string CopyAndCheck(platform::NoFollowFile& from, platform::NoFollowFile& to,
                         const items::FileEntry& entry) {
  if (!entry.sha256)
    return "the release gives no SHA-256 for it";
  platform::Sha256 hash;
  const auto expected = static_cast<uint64_t>(static_cast<uint32_t>(entry.size));
  // One piece is read and hashed while the other is written. A small file takes one piece,
  // of its size and a byte more, which tells a longer file.
  const size_t piece_size = static_cast<size_t>(std::min<uint64_t>(kPiece, expected + 1));
  std::array<std::vector<uint8_t>, 2> pieces{std::vector<uint8_t>(piece_size),
                                             std::vector<uint8_t>(piece_size)};
  PieceWriter writer(to, expected >= piece_size);
  uint64_t total = 0;
  for (size_t next = 0;; next ^= 1) {
    std::vector<uint8_t>& piece = pieces[next];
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
    if (!writer.Write({piece.data(), *count}))
      return "the copy cannot be written";
  }
  if (!writer.Finish())
    return "the copy cannot be written";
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
