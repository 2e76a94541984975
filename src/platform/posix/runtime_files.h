#pragma once

// The folder of the client's sockets and lock files on Linux: $VELLORO_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/velloro, else /tmp/velloro-UID. The named mutex finds its files here, so
// two clients of the same user meet. (The permission manager serves every user and has a
// folder of its own, service_folder.h.)
//
// Whoever can make or write to that folder can take the instance lock, so it is only taken when it
// is a real folder of this user that nobody else may write to, in a parent that nobody else can
// rename it in. Otherwise the folder is $HOME/.cache/velloro/runtime, made with mode 0700 under the
// same rules.

#include <string>
#include <string_view>

namespace platform::posix {

struct RuntimeFolderChoice {
  // Without a trailing "/"; empty when no folder could be had safely.
  std::string path;
  // Why the first choice (and, when `path` is empty, the fallback too) was refused.
  std::string refusal;
};

// Makes the folders that are missing (mode 0700) and checks them; done on every call, since the
// folders may change meanwhile.
[[nodiscard]] RuntimeFolderChoice ChooseRuntimeFolder();

// The chosen folder; empty when there is none.
[[nodiscard]] std::string RuntimeFolder();

// `name` in the runtime folder; empty when there is none.
[[nodiscard]] std::string RuntimeFilePath(std::string_view name);

// `name` as a file name: letters, digits, "-", "_" and "." stand as they are; every other byte
// becomes "%XX", so distinct names stay distinct and none can leave the folder.
[[nodiscard]] std::string EscapedFileName(std::string_view name);

}  // namespace platform::posix
