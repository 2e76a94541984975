// Reads arbitrary bytes as the requests of one client on the permission manager's pipe, split
// into the pieces the client's writes would bring. The file managers only record what they are
// asked, so nothing reaches the disk; every text they get must be a valid NUL-free string no
// longer than its field, every reply no larger than the protocol allows, and the connection
// must end when the bytes do.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/serve_connection.h"

namespace {

// The largest reply: a READ's count and its 8192 bytes.
constexpr size_t kLargestReply = 4 + 8192;
// The widest text field, in UTF-8 bytes: 260 UTF-16 units of at most three bytes each.
constexpr size_t kLongestText = 260 * 3;

void CheckText(const std::string& text) {
  if (text.size() > kLongestText || text.find('\0') != std::string::npos)
    std::abort();
}

// The first byte of each piece tells its size (1 to 256), as a client's writes would split.
class FuzzStream final : public PermissionManager::IPipeStream {
 public:
  FuzzStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool ReadExact(void* buffer, size_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
      const std::optional<size_t> got = ReadSome(out, count);
      if (!got || *got == 0)
        return false;
      out += *got;
      count -= *got;
    }
    return true;
  }

  std::optional<size_t> ReadSome(void* buffer, size_t count) override {
    if (piece_left_ == 0) {
      if (position_ >= size_)
        return std::nullopt;
      piece_left_ = static_cast<size_t>(data_[position_++]) + 1;
    }
    const size_t take = std::min({count, piece_left_, size_ - position_});
    if (take == 0)
      return std::nullopt;
    std::memcpy(buffer, data_ + position_, take);
    position_ += take;
    piece_left_ -= take;
    return take;
  }

  bool WriteReply(const void* data, size_t count) override {
    if (count == 0 || count > kLargestReply)
      std::abort();
    return true;
  }

  // Nothing here ever waits: the requests are carried out in groups, as those already waiting
  // on the pipe are.
  bool InputWaiting() override { return true; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
  size_t piece_left_ = 0;
};

// Answers as a manager whose files hold zeros and whose operations succeed.
class RecordingManager final : public PermissionManager::IClientFileManager {
 public:
  bool OpenFile(const std::string& path, uint32_t, uint32_t, uint32_t) override {
    CheckText(path);
    open_ = !path.empty();
    return open_;
  }
  bool WriteFile(const void*, uint32_t count) override { return count <= 8192 && open_; }
  uint32_t ReadFile(void* buffer, uint32_t count) override {
    if (count > 8192)
      std::abort();
    if (!open_)
      return 0;
    std::memset(buffer, 0, count);
    return count;
  }
  bool CloseFile() override { return std::exchange(open_, false); }
  bool CreateDirectoryPath(const std::string& path) override { return Text(path); }
  bool CopyFile(const std::string& from, const std::string& to) override {
    return Text(from) && Text(to);
  }
  bool MoveFile(const std::string& from, const std::string& to) override {
    return Text(from) && Text(to);
  }
  bool DeleteFile(const std::string& path) override { return Text(path); }
  bool DeleteDirectoryTree(const std::string& path) override { return Text(path); }
  uint32_t GetFileAttributes(const std::string& path) override { return Text(path) ? 0x20 : 0; }
  bool SetFileAttributes(const std::string& path, uint32_t attributes) override {
    if (attributes > 0xFF)
      std::abort();
    return Text(path);
  }
  void SetFileTime(platform::FileTime, platform::FileTime, platform::FileTime) override {}
  bool WriteRegistryValue(const std::string& key, const std::string& name,
                          const std::string& action) override {
    return Text(key) && Text(name) && Text(action);
  }
  std::string ReadRegistryValue(const std::string& path, const std::string& type) override {
    (void)Text(path);
    (void)Text(type);
    // Longer than the reply's field: the server must cut it.
    return std::string(600, 'x');
  }
  bool RegisterServer(const std::string& path) override { return Text(path); }
  int32_t Unzip(const std::string& archive, const std::string& folder) override {
    return Text(archive) && Text(folder) ? 3 : -1;
  }

 private:
  static bool Text(const std::string& text) {
    CheckText(text);
    return true;
  }
  bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStream stream(data, size);
  PermissionManager::ServeOptions options;
  options.make_file_manager = [] { return std::make_unique<RecordingManager>(); };
  // A farewell would end the service; here it only ends the connection.
  options.end_process = [](uint32_t) {};
  PermissionManager::ServeConnection(stream, options);
  return 0;
}
