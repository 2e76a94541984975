/*
 * Names a registry key after the clock and a process-wide counter, so that two objects made in the
 * same clock tick still differ, and deletes its tree from both hives at the end.
 */
#include "support/scoped_registry.h"

#include <atomic>
#include <chrono>

#include "platform/registry.h"

namespace test_support {

ScopedRegistry::ScopedRegistry() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  key_ = "Software\\VelloroTest-" + std::to_string(stamp) + "-" + std::to_string(counter++);
  if (!IsWindows()) {
    redirect_ = std::make_unique<ScopedEnvironment>("VELLORO_REGISTRY_DIR", folder_.path());
  }
}

// The redirection is still in force here, since members are destroyed after this body.
ScopedRegistry::~ScopedRegistry() {
  platform::DeleteKeyTree(platform::Hive::kCurrentUser, key_);
  platform::DeleteKeyTree(platform::Hive::kLocalMachine, key_);
}

}  // namespace test_support
