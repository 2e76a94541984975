#include "support/small_volume.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test_support {

SmallVolume::SmallVolume(const std::string& folder, uint32_t kib) : folder_(folder) {
  const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_)
    reason_ = "cannot mount a tmpfs on " + folder + ": " + std::strerror(errno);
}

SmallVolume::~SmallVolume() {
  // A process of the test that still holds a file there must not keep the mount alive.
  if (mounted_ && ::umount2(folder_.c_str(), 0) != 0)
    (void)::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace test_support
