#include "platform/private_folder.h"

namespace platform {

PrivateFolder PrivateFolderBelow(const std::string& temporary_folder, const std::string& name) {
  std::string path = temporary_folder + name;
  while (!path.empty() && path.back() == '\\')
    path.pop_back();
  return {path, ""};
}

}  // namespace platform
