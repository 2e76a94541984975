#include "platform/runtime_folder.h"

namespace platform {

// Named mutexes and pipes are kernel objects here; there is no folder to take over.
std::string RuntimeFolderNotice() {
  return {};
}

}  // namespace platform
