#include "platform/named_mutex.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

NamedMutex::~NamedMutex() {
  Release();
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

NamedMutex NamedMutex::Create(const std::string& name, Outcome& outcome) {
  NamedMutex mutex;
  HANDLE handle = CreateMutexW(nullptr, FALSE, win32::ToWide(name).c_str());
  if (handle == nullptr) {
    outcome = Outcome::kFailed;
    return mutex;
  }
  // The handle of an existing mutex would keep it alive; the caller holds nothing then.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(handle);
    outcome = Outcome::kAlreadyExists;
    return mutex;
  }
  mutex.handle_ = reinterpret_cast<intptr_t>(handle);
  outcome = Outcome::kCreated;
  return mutex;
}

bool NamedMutex::IsHeld() const {
  return handle_ != -1;
}

// The mutex is created unowned, so there is nothing to release but the handle.
void NamedMutex::Release() {
  if (handle_ == -1)
    return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

}  // namespace platform
