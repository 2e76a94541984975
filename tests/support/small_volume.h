#pragma once

// A small file system of its own (tmpfs) mounted on a folder for the object's life, so that a
// test can fill a disk. Needs the right to mount (root). The Windows tests run under Wine as a
// Linux process does, and have Wine start the Linux mount(8) and umount(8) on the folder's
// Linux path.

#include <cstdint>
#include <string>

namespace test_support {

class SmallVolume {
 public:
  // `folder` exists and is empty.
  SmallVolume(const std::string& folder, uint32_t kib);
  // Unmounts; what was written there goes with it.
  ~SmallVolume();
  SmallVolume(const SmallVolume&) = delete;
  SmallVolume& operator=(const SmallVolume&) = delete;

  [[nodiscard]] bool mounted() const { return mounted_; }
  // Why it is not mounted.
  [[nodiscard]] const std::string& reason() const { return reason_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace test_support
