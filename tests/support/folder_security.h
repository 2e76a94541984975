#pragma once

// What a folder's security says, for the tests of the service's own folders.

#include <string>

namespace test_support {

// Windows: the folder's DACL in the descriptor language ("D:P(A;OICI;FA;;;SY)..."), read by
// GetNamedSecurityInfoW; empty when it cannot be read, and on Linux.
[[nodiscard]] std::string FolderDacl(const std::string& path);

// Windows: gives the folder a DACL (in the descriptor language) as someone with the right to
// change it would; false when it cannot, and on Linux.
[[nodiscard]] bool SetFolderDacl(const std::string& path, const std::string& dacl);

}  // namespace test_support
