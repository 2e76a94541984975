#pragma once

// A mutex that excludes other processes by name. Windows: CreateMutexW, not owned. Linux: an
// exclusive lock of a lock file in the runtime folder ($VELLORO_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/velloro, else /tmp/velloro-UID), held while the object lives.

#include <cstdint>
#include <string>

#include "platform/unique_handle.h"

namespace platform {

class NamedMutex {
 public:
  enum class Outcome { kCreated, kAlreadyExists, kFailed };

  NamedMutex() = default;

  // Creates the mutex. On kAlreadyExists and kFailed the returned object holds nothing.
  [[nodiscard]] static NamedMutex Create(const std::string& name, Outcome& outcome);

  [[nodiscard]] bool IsHeld() const;
  // Releases and closes; also done by the destructor.
  void Release();

 private:
  UniqueHandle handle_;
};

}  // namespace platform
