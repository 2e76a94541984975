#pragma once

// Keeps two copies of the same client from running at once. Clients of different products have
// different file names and so do not exclude each other.

#include <string>

#include "platform/named_mutex.h"

namespace startup {

// "%s-%s" of the client's file name without folder and extension and a fixed identifier.
[[nodiscard]] std::string InstanceMutexName(const std::string& client_base_name);

class InstanceMutex {
 public:
  explicit InstanceMutex(std::string name) : name_(std::move(name)) {}

  // Creates the mutex; false when another client holds it or it cannot be created.
  [[nodiscard]] bool TryTake();
  [[nodiscard]] bool IsHeld() const { return mutex_.IsHeld(); }
  void Release() { mutex_.Release(); }

 private:
  std::string name_;
  platform::NamedMutex mutex_;
};

}  // namespace startup
