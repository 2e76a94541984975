#pragma once

// The folder of the client's sockets and lock files on Linux: $VELLORO_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/velloro, else /tmp/velloro-UID. The pipe and the named mutex both find
// their files here, so two clients of the same user meet. (The permission manager serves every
// user and has a folder of its own, service_folder.h.)

#include <string>
#include <string_view>

namespace platform::posix {

// The folder by the rule above, without a trailing "/". It may not exist yet.
[[nodiscard]] std::string RuntimeFolder();

// `name` in the runtime folder.
[[nodiscard]] std::string RuntimeFilePath(std::string_view name);

// `name` as a file name: letters, digits, "-", "_" and "." stand as they are; every other byte
// becomes "%XX", so distinct names stay distinct and none can leave the folder.
[[nodiscard]] std::string EscapedFileName(std::string_view name);

// Makes the runtime folder (mode 0700) when it is missing; its parent must exist. False when it
// cannot be made, or when the folder below /tmp is not a real folder of this user (someone else
// could have put it there).
[[nodiscard]] bool MakeRuntimeFolder();

}  // namespace platform::posix
