#pragma once

// The permission manager's folder on Linux: the machine-wide runtime folder that holds its
// socket and its stop event, $VELLORO_SERVICE_RUNTIME_DIR, else /run/velloro. The service
// serves every user, so this is not the per-user runtime folder (runtime_folder.h). It belongs
// to the service's user and nobody else may write to it: whoever could would be able to put a
// socket of their own where clients look for the service.

#include <string>
#include <string_view>

namespace platform::posix {

// Without a trailing "/". It may not exist yet.
[[nodiscard]] std::string ServiceFolder();

// `name` in the folder.
[[nodiscard]] std::string ServiceFilePath(std::string_view name);

// For the service: makes the folder (mode 0755) when it is missing. True when it is a real
// folder of this process's user that nobody else may write to.
[[nodiscard]] bool MakeServiceFolder();

// For a client: true when the folder is a real folder of root or of this user that nobody else
// may write to.
[[nodiscard]] bool IsTrustedServiceFolder();

}  // namespace platform::posix
