#pragma once

// The Linux opening behind NoFollowFile: openat2 with RESOLVE_NO_SYMLINKS where the kernel has
// it, else a walk from "/" (or the current folder, for a relative path) that opens each folder
// with O_PATH | O_NOFOLLOW and the file with O_NOFOLLOW. Both refuse a symbolic link in any
// component with ELOOP. Declared here so that the tests can take the walk on a kernel that has
// openat2.

#include <sys/types.h>

#include <string>

#include "platform/unique_handle.h"

namespace platform::posix {

enum class LinkFreeResolution {
  kKernel,  // openat2, falling back to the walk on ENOSYS
  kWalk,    // the walk only
};

struct LinkFreeOpening {
  UniqueHandle fd;
  // errno when `fd` is not open.
  int error = 0;
  // The component that was a link (a prefix of the path), when that was the failure and it is
  // known.
  std::string link;
};

// open(2) of `path` ("\" taken as "/") with `flags` (O_NOFOLLOW and O_CLOEXEC added) and
// `mode`, no component followed if it is a symbolic link.
[[nodiscard]] LinkFreeOpening OpenWithoutLinks(const std::string& path, int flags, mode_t mode,
                                               LinkFreeResolution resolution);

// The first existing component of `path` that is a symbolic link, or that cannot be looked at;
// empty when there is none.
[[nodiscard]] std::string FirstLinkOf(const std::string& path);

}  // namespace platform::posix
