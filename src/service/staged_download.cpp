#include "service/staged_download.h"

#include <algorithm>
#include <array>
#include <future>
#include <new>
#include <span>
#include <system_error>

#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/no_follow_file.h"

namespace service {
namespace {

constexpr size_t kPiece = size_t{1024} * 1024;
// From this size on the copy is written past the page cache: it is not read again before it is
// installed, and in the cache it would take as much new memory again as the download did.
constexpr uint64_t kPastCacheFrom = uint64_t{16} * 1024 * 1024;

// A piece's buffer, aligned as writes past the cache need.
class Piece {
 public:
  explicit Piece(size_t size)
      : bytes_(static_cast<uint8_t*>(
            ::operator new (RoundedUp(size), std::align_val_t{platform::kDirectWriteUnit}))),
        size_(size) {}
  ~Piece() { ::operator delete (bytes_, std::align_val_t{platform::kDirectWriteUnit}); }
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

  [[nodiscard]] uint8_t* data() const { return bytes_; }
  [[nodiscard]] size_t size() const { return size_; }

 private:
  static size_t RoundedUp(size_t size) {
    return (size + platform::kDirectWriteUnit - 1) / platform::kDirectWriteUnit *
           platform::kDirectWriteUnit;
  }

  uint8_t* bytes_;
  size_t size_;
};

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

HashedCopy CopyAll(platform::NoFollowFile& from, platform::NoFollowFile& to, uint64_t limit,
                   const std::atomic<bool>* stop) {
  HashedCopy copy;
  platform::Sha256 hash;
  // One piece is read and hashed while the other is written. A small file takes one piece,
  // of the limit and a byte more, which tells a longer file.
  const size_t piece_size = static_cast<size_t>(std::min<uint64_t>(kPiece, limit + 1));
  const std::array<Piece, 2> pieces{Piece(piece_size), Piece(piece_size)};
  if (from.Size().value_or(0) >= kPastCacheFrom)
    (void)to.WritePastCache();
  PieceWriter writer(to, limit >= piece_size);
  for (size_t next = 0;; next ^= 1) {
    if (stop != nullptr && stop->load()) {
      copy.refusal = "the copy was given up";
      return copy;
    }
    const Piece& piece = pieces[next];
    const std::optional<size_t> count = from.Read(piece.data(), piece.size());
    if (!count) {
      copy.refusal = "it cannot be read";
      return copy;
    }
    if (*count == 0)
      break;
    copy.size += *count;
    // More than may be copied is never copied in whole.
    if (copy.size > limit) {
      copy.refusal = "it is larger than the release lists";
      return copy;
    }
    hash.Update(piece.data(), *count);
    if (!writer.Write({piece.data(), *count})) {
      copy.refusal = "the copy cannot be written";
      return copy;
    }
  }
  if (!writer.Finish())
    copy.refusal = "the copy cannot be written";
  copy.sha256 = hash.Finish();
  return copy;
}

uint64_t ListedSize(const items::FileEntry& entry) {
  return static_cast<uint64_t>(static_cast<uint32_t>(entry.size));
}

}  // namespace

HashedCopy CopyHashed(const std::string& source, const std::string& staged, uint64_t limit,
                      const std::atomic<bool>* stop) {
  HashedCopy copy;
  platform::NoFollowFileOpening from = platform::NoFollowFile::OpenForReading(source);
  if (!from.opened()) {
    copy.refusal = "it cannot be opened: " + from.reason;
    return copy;
  }
  platform::NoFollowFileOpening to = platform::NoFollowFile::CreateNew(staged);
  if (!to.opened()) {
    copy.refusal = "the copy cannot be made: " + to.reason;
    return copy;
  }
  copy = CopyAll(from.file, to.file, limit, stop);
  to.file = platform::NoFollowFile();
  if (!copy.refusal.empty())
    (void)platform::RemoveFile(staged);
  return copy;
}

std::string CheckCopy(const HashedCopy& copy, const items::FileEntry& entry) {
  if (!copy.refusal.empty())
    return copy.refusal;
  if (copy.size != ListedSize(entry))
    return copy.size < ListedSize(entry) ? "it is smaller than the release lists"
                                         : "it is larger than the release lists";
  if (copy.sha256 != *entry.sha256)
    return "its SHA-256 is not the release's";
  return {};
}

std::string StageDownload(const std::string& source, const std::string& staged,
                          const items::FileEntry& entry) {
  if (!entry.sha256)
    return "the release gives no SHA-256 for it";
  const HashedCopy copy = CopyHashed(source, staged, ListedSize(entry));
  std::string refusal = CheckCopy(copy, entry);
  // A failed copy is gone already; one made but not the release's goes now.
  if (copy.refusal.empty() && !refusal.empty())
    (void)platform::RemoveFile(staged);
  return refusal;
}

}  // namespace service
