/*
 * Finds the running program through /proc and the temporary folder through the environment.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0)
    return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  // Unset and empty count alike, so back() below never meets an empty string.
  std::string folder = (tmpdir != nullptr && *tmpdir != '\0') ? tmpdir : "/tmp";
  // "/var/tmp" becomes "/var/tmp/"; "/tmp/" stays.
  if (folder.back() != '/')
    folder += '/';
  return folder;
}

char PreferredSeparator() {
  return '/';
}

}  // namespace platform
