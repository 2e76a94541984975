/*
 * Mounts a tmpfs of a chosen size on a folder through Wine's Linux side and unmounts it when the
 * object goes.
 */
#include "support/small_volume.h"

#include "support/win32/linux_shell.h"

namespace test_support {

SmallVolume::SmallVolume(const std::string& folder, uint32_t kib) : folder_(folder) {
  const std::string linux_folder = LinuxPath(folder);
  if (linux_folder.empty()) {
    reason_ = "not under Wine: no Linux path for " + folder;
    return;
  }
  // The result file lies beside the folder, not in it, where the new mount would hide it.
  mounted_ = RunLinuxShell("mount -t tmpfs -o nosuid,nodev,size=" + std::to_string(kib) +
                               "k,mode=0755 tmpfs '" + linux_folder + "'",
                           folder + ".mount-result");
  if (!mounted_)
    reason_ = "mount(8) of a tmpfs on " + linux_folder + " failed (it needs root)";
}

SmallVolume::~SmallVolume() {
  if (mounted_) {
    // If the plain umount fails, for instance because a file is still open, `umount -l` detaches
    // the volume lazily.
    const std::string linux_folder = LinuxPath(folder_);
    (void)RunLinuxShell("umount '" + linux_folder + "' || umount -l '" + linux_folder + "'",
                        folder_ + ".mount-result");
  }
}

}  // namespace test_support
