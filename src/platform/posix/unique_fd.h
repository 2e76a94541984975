#pragma once

// Descriptors and folder streams of the Linux back end in owning types.

#include <dirent.h>

#include <memory>

#include "platform/unique_handle.h"

namespace platform::posix {

// The descriptor itself, for the POSIX calls; -1 when none is held.
[[nodiscard]] inline int Fd(const UniqueHandle& handle) {
  return handle.IsValid() ? static_cast<int>(handle.Get()) : -1;
}

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

// An open folder stream; closedir(3) also closes a descriptor fdopendir(3) was given.
using UniqueFolder = std::unique_ptr<DIR, FolderCloser>;

}  // namespace platform::posix
