#pragma once

// Files that hold a secret (the vendor's signing key): made new, never over an existing file,
// and readable and writable by their owner only from the moment they exist. Linux: mode 0600.
// Windows: a protected DACL that grants the creating user alone full access.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class SecretFileResult {
  kWritten,
  kExists,  // a file or folder of that name is there already; nothing was changed
  kFailed,  // see LastErrorCode(); nothing is left behind
};

[[nodiscard]] SecretFileResult WriteNewSecretFile(const std::string& path, std::string_view bytes);

// Whether users other than the owner may read or change the file (Linux: group or other mode
// bits; Windows does not say and gives false). False too when the file cannot be looked at.
[[nodiscard]] bool SecretFileIsExposed(const std::string& path);

}  // namespace platform
