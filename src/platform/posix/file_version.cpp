/*
 * Gives the version parser random access to a file on disk. QueryFileVersion opens the source,
 * stops if it is not a readable regular file, and otherwise lets the parser pull the ranges it
 * needs through Read.
 */
#include "platform/file_version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// A regular file read with pread, so that only the parts the parser asks for are read.
class FileByteSource final : public support::ByteSource {
 public:
  // Opening a folder read-only succeeds too, so the type is checked as well. Any failure leaves
  // readable_ false and the size 0 instead of throwing.
  explicit FileByteSource(const std::string& path)
      : descriptor_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    if (descriptor_.IsValid() && fstat(posix::Fd(descriptor_), &status) == 0 &&
        S_ISREG(status.st_mode)) {
      size_ = static_cast<uint64_t>(status.st_size);
      readable_ = true;
    }
  }

  [[nodiscard]] bool readable() const { return readable_; }
  [[nodiscard]] uint64_t Size() const override { return size_; }

  [[nodiscard]] bool Read(uint64_t offset, std::span<uint8_t> out) const override {
    // Subtracting avoids the overflow that offset + out.size() could have. With a size of 100, 20
    // bytes at offset 90 are refused because only 10 remain.
    if (offset > size_ || out.size() > size_ - offset)
      return false;
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = pread(posix::Fd(descriptor_), out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR)
        continue;
      // Zero means the file became shorter after its size was taken. The read then fails as a
      // whole, though out may already be partly filled.
      if (got <= 0)
        return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  UniqueHandle descriptor_;
  uint64_t size_ = 0;
  bool readable_ = false;
};

}  // namespace

std::optional<support::FixedFileVersion> QueryFileVersion(const std::string& path) {
  const FileByteSource source(path);
  if (!source.readable())
    return std::nullopt;
  return support::ReadFileVersion(source);
}

}  // namespace platform
