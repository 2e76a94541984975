#pragma once

// Linux keeps the client's lock files and the permission manager's socket in a runtime folder
// (platform/posix/runtime_folder.h); one that another user could have made or may write to is
// refused for a private folder in the user's home. Windows has no such folder.

#include <string>

namespace platform {

// Why the runtime folder first chosen was refused and which one is used instead ("" when the
// first choice stands, and always on Windows); said in the log.
[[nodiscard]] std::string RuntimeFolderNotice();

}  // namespace platform
