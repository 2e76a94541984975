#include "support/folder_security.h"

namespace test_support {

std::string FolderDacl(const std::string&) {
  return {};
}

bool SetFolderDacl(const std::string&, const std::string&) {
  return false;
}

}  // namespace test_support
