#pragma once

// A security descriptor written in the system's descriptor language (SDDL), for the objects the
// permission manager makes. Freed with LocalFree.

#include <sddl.h>
#include <windows.h>

namespace platform::win32 {

class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const wchar_t* sddl) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_,
                                                              nullptr)) {
      descriptor_ = nullptr;
    }
    attributes_.nLength = sizeof(attributes_);
    attributes_.lpSecurityDescriptor = descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  ~SecurityDescriptor() {
    if (descriptor_ != nullptr)
      LocalFree(descriptor_);
  }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;

  [[nodiscard]] bool IsValid() const { return descriptor_ != nullptr; }
  // For the creating call; valid while this object lives.
  [[nodiscard]] SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace platform::win32
