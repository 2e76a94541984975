#pragma once

// One owned system handle: a file descriptor on Linux, a HANDLE on Windows.

#include <cstdint>

namespace platform {

// Closes what it holds when it goes or is given another handle. Move-only; moving hands the
// handle on and leaves the source empty. What counts as no handle is the back end's: any
// negative number on Linux, NULL and INVALID_HANDLE_VALUE on Windows.
class UniqueHandle {
 public:
  // -1 means nothing on both targets (INVALID_HANDLE_VALUE on Windows).
  static constexpr intptr_t kNone = -1;

  UniqueHandle() = default;
  explicit UniqueHandle(intptr_t handle) noexcept : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  [[nodiscard]] bool IsValid() const noexcept;
  [[nodiscard]] intptr_t Get() const noexcept { return handle_; }
  // Closes the handle held (unless it is `handle` itself) and takes `handle`.
  void Reset(intptr_t handle = kNone) noexcept;
  // Gives the handle up without closing it; the caller owns it then.
  [[nodiscard]] intptr_t Release() noexcept {
    const intptr_t handle = handle_;
    handle_ = kNone;
    return handle;
  }

 private:
  intptr_t handle_ = kNone;
};

}  // namespace platform
