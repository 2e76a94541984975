#include "platform/shell_link.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/posix/unique_fd.h"
#include "platform/unique_handle.h"

namespace platform {
namespace {

constexpr std::string_view kDesktopExtension = ".desktop";
constexpr std::string_view kLinkExtension = ".lnk";

std::string SystemPath(std::string_view path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '\\')
      c = '/';
  }
  return converted;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size())
    return false;
  const std::string_view end = text.substr(text.size() - suffix.size());
  for (size_t at = 0; at < suffix.size(); ++at) {
    const char c = end[at];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != suffix[at])
      return false;
  }
  return true;
}

// The escapes of the desktop entry format's string values. A leading space would be taken
// for the blank after "=".
std::string EscapeValue(std::string_view text) {
  std::string escaped;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      case ' ':
        escaped += at == 0 ? "\\s" : " ";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The target as one quoted argument of Exec: inside the quotes '"', '`', '$' and '\' take a
// backslash, and '%' is doubled so that it is no field code. The string escapes come on top.
std::string ExecValue(std::string_view target) {
  std::string quoted = "\"";
  for (const char c : target) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted += '\\';
    if (c == '%')
      quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted);
}

std::string FileName(std::string_view path) {
  const size_t separator = path.rfind('/');
  return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

// The entry's name: the link's file name without its extension.
std::string EntryName(const std::string& link_path) {
  std::string name = FileName(SystemPath(link_path));
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0)
    name.resize(dot);
  return name;
}

std::string DesktopEntry(const ShellLink& link) {
  std::string entry = "[Desktop Entry]\n";
  entry += "Type=Application\n";
  entry += "Name=" + EscapeValue(EntryName(link.link_path)) + "\n";
  entry += "Exec=" + ExecValue(SystemPath(link.target)) + "\n";
  if (!link.icon_source.empty())
    entry += "Icon=" + EscapeValue(SystemPath(link.icon_source)) + "\n";
  if (!link.description.empty())
    entry += "Comment=" + EscapeValue(link.description) + "\n";
  return entry;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// Writes `bytes` beside `path` and renames the copy over it; errno is left at the cause of a
// failure.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
  const size_t separator = path.rfind('/');
  const std::string folder =
      separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  std::string temporary = folder + "." + FileName(path) + ".XXXXXX";
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  const UniqueHandle fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.IsValid())
    return false;
  temporary.assign(name.data());
  // A shortcut is read by the user's desktop; mkostemp leaves it to its owner alone.
  const bool written = ::fchmod(posix::Fd(fd), 0644) == 0 && WriteAll(posix::Fd(fd), bytes) &&
                       ::fsync(posix::Fd(fd)) == 0 &&
                       ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!written) {
    const int cause = errno;
    ::unlink(temporary.c_str());
    errno = cause;
  }
  return written;
}

}  // namespace

ShellLinkWriter::ShellLinkWriter() = default;

ShellLinkWriter::~ShellLinkWriter() = default;

ShellLinkResult ShellLinkWriter::Create(const ShellLink& link) const {
  const std::string path = ShellLinkFilePath(link.link_path);
  if (EntryName(link.link_path).empty())
    return {ShellLinkStep::kSave, static_cast<uint32_t>(EISDIR)};
  if (!ReplaceFile(path, DesktopEntry(link)))
    return {ShellLinkStep::kSave, static_cast<uint32_t>(errno)};
  return {};
}

std::string ShellLinkFilePath(const std::string& link_path) {
  std::string path = SystemPath(link_path);
  if (EndsWithNoCase(path, kLinkExtension))
    path.resize(path.size() - kLinkExtension.size());
  if (!EndsWithNoCase(path, kDesktopExtension))
    path += kDesktopExtension;
  return path;
}

}  // namespace platform
