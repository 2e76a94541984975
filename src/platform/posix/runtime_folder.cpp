#include "platform/posix/runtime_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix {

std::string RuntimeFolder() {
  std::string folder;
  const char* redirected = getenv("VELLORO_RUNTIME_DIR");
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (redirected != nullptr && *redirected != '\0') {
    folder = redirected;
  } else if (runtime != nullptr && *runtime != '\0') {
    folder = std::string(runtime) + "/velloro";
  } else {
    folder = "/tmp/velloro-" + std::to_string(getuid());
  }
  mkdir(folder.c_str(), 0700);
  if (folder.back() != '/')
    folder += '/';
  return folder;
}

}  // namespace platform::posix
