/*
 * Thin wrappers over open, fcntl and close that carry a bare descriptor as an intptr_t, with no
 * object owning it.
 */
#include "support/raw_handle.h"

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

intptr_t OpenRawHandle(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

bool IsRawHandleOpen(intptr_t handle) {
  return ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

void CloseRawHandle(intptr_t handle) {
  ::close(static_cast<int>(handle));
}

}  // namespace test_support
