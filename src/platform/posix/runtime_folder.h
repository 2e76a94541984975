#pragma once

// The folder of the client's sockets and lock files on Linux: $VELLORO_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/velloro, else /tmp/velloro-UID. The pipe and the named mutex both find
// their files here, so a client and a permission manager of the same user meet.

#include <string>
#include <string_view>

namespace platform::posix {

// The folder by the rule above, without a trailing "/". It may not exist yet.
[[nodiscard]] std::string RuntimeFolder();

// `name` in the runtime folder.
[[nodiscard]] std::string RuntimeFilePath(std::string_view name);

// Makes the runtime folder (mode 0700) when it is missing; its parent must exist. False when it
// cannot be made, or when the folder below /tmp is not a real folder of this user (someone else
// could have put it there).
[[nodiscard]] bool MakeRuntimeFolder();

}  // namespace platform::posix
