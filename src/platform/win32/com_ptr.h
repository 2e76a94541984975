#pragma once

// A COM interface pointer that owns one reference.

#include <utility>

namespace platform::win32 {

// Copying adds a reference, resetting and destruction release it, moving hands it on.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : ptr_(other.ptr_) {
    if (ptr_ != nullptr)
      ptr_->AddRef();
  }
  ComPtr& operator=(const ComPtr& other) {
    // The new reference is taken first, so assigning a pointer to itself keeps it alive.
    if (other.ptr_ != nullptr)
      other.ptr_->AddRef();
    Reset();
    ptr_ = other.ptr_;
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    T* const taken = std::exchange(other.ptr_, nullptr);
    Reset();
    ptr_ = taken;
    return *this;
  }

  void Reset() {
    if (ptr_ != nullptr)
      ptr_->Release();
    ptr_ = nullptr;
  }
  T* Get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** Put() {
    Reset();
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

}  // namespace platform::win32
