#include "platform/named_mutex.h"

#include <windows.h>

#include <utility>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {

NamedMutex NamedMutex::Create(const std::string& name, Outcome& outcome) {
  NamedMutex mutex;
  UniqueHandle handle = win32::OwnHandle(CreateMutexW(nullptr, FALSE, win32::ToWide(name).c_str()));
  if (!handle.IsValid()) {
    outcome = Outcome::kFailed;
    return mutex;
  }
  // The handle of an existing mutex would keep it alive; the caller holds nothing then.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    outcome = Outcome::kAlreadyExists;
    return mutex;
  }
  mutex.handle_ = std::move(handle);
  outcome = Outcome::kCreated;
  return mutex;
}

bool NamedMutex::IsHeld() const {
  return handle_.IsValid();
}

// The mutex is created unowned, so there is nothing to release but the handle.
void NamedMutex::Release() {
  handle_.Reset();
}

}  // namespace platform
