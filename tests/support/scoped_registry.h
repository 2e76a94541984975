#pragma once

// A registry sandbox for a test: on Linux the store is redirected to a scratch folder
// (VELLORO_REGISTRY_DIR); on Windows the real registry is used. Either way the test works below
// a key of its own, Software\VelloroTest-<unique>, in HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE,
// which is removed from both when the object is destroyed.

#include <memory>
#include <string>

#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace test_support {

class ScopedRegistry {
 public:
  ScopedRegistry();
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

  // "Software\VelloroTest-<unique>", below either hive.
  [[nodiscard]] const std::string& key() const { return key_; }
  // The scratch folder holding the Linux store files.
  [[nodiscard]] const std::string& folder() const { return folder_.path(); }

 private:
  ScopedTempFolder folder_;
  std::unique_ptr<ScopedEnvironment> redirect_;
  std::string key_;
};

}  // namespace test_support
