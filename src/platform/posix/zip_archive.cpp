/*
 * Turns the backslashes of a path into slashes, then has minizip open the archive there.
 */
#include "platform/zip_archive.h"

#include <algorithm>

namespace platform {

unzFile OpenZipArchive(const std::string& path) {
  std::string system_path = path;
  std::replace(system_path.begin(), system_path.end(), '\\', '/');
  return unzOpen64(system_path.c_str());
}

}  // namespace platform
