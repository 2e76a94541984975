#pragma once

// The folder of the client's sockets and lock files on Linux: $VELLORO_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/velloro, else /tmp/velloro-UID. The pipe and the named mutex both find
// their files here, so a client and a permission manager of the same user meet.
//
// Whoever can make or write to that folder can take the instance lock or answer as the
// permission manager, so it is only taken when it is a real folder of this user that nobody
// else may write to, in a parent that nobody else can rename it in. Otherwise the folder is
// $HOME/.cache/velloro/runtime, made with mode 0700 under the same rules.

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

}  // namespace platform::posix
