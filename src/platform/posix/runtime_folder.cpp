#include "platform/posix/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform::posix {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string SharedTemporaryFolder() {
  return "/tmp/velloro-" + std::to_string(::getuid());
}

}  // namespace

std::string RuntimeFolder() {
  const std::string own = Environment("VELLORO_RUNTIME_DIR");
  if (!own.empty())
    return WithoutTrailingSlashes(own);
  const std::string xdg = Environment("XDG_RUNTIME_DIR");
  if (!xdg.empty())
    return WithoutTrailingSlashes(xdg) + "/velloro";
  return SharedTemporaryFolder();
}

std::string RuntimeFilePath(std::string_view name) {
  return RuntimeFolder() + "/" + std::string(name);
}

std::string EscapedFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.') {
      file += c;
    } else {
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0xF];
    }
  }
  return file;
}

bool MakeRuntimeFolder() {
  const std::string folder = RuntimeFolder();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  // /tmp is shared: only a folder of our own, closed to others, is safe to put sockets in.
  if (folder == SharedTemporaryFolder()) {
    return info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
  }
  return true;
}

}  // namespace platform::posix
