#include "platform/unique_handle.h"

#include <unistd.h>

namespace platform {

bool UniqueHandle::IsValid() const noexcept {
  return handle_ >= 0;
}

void UniqueHandle::Reset(intptr_t handle) noexcept {
  // No retry on EINTR: Linux has released the descriptor whatever close(2) reports.
  if (handle_ != handle && IsValid())
    ::close(static_cast<int>(handle_));
  handle_ = handle;
}

}  // namespace platform
