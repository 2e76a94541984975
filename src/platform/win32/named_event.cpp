/*
 * Wraps a named manual-reset event that processes in different sessions can share. CreateOrOpen
 * makes it or joins an existing one, and Set and IsSet do nothing but return false without a
 * handle.
 */
#include "platform/named_event.h"

#include <windows.h>

#include "platform/win32/handle.h"
#include "platform/win32/security_descriptor.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// SYSTEM and administrators only: any other user who could set it would stop the service.
constexpr wchar_t kEventSecurity[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

}  // namespace

NamedEvent NamedEvent::CreateOrOpen(const std::string& name, Outcome& outcome) {
  NamedEvent event;
  win32::SecurityDescriptor security(kEventSecurity);
  if (!security.IsValid()) {
    outcome = Outcome::kFailed;
    return event;
  }
  const std::wstring global_name = L"Global\\" + win32::ToWide(name);
  // Manual reset and initially unset: once set it stays set, so the zero wait in IsSet does not
  // use it up.
  UniqueHandle handle =
      win32::OwnHandle(CreateEventW(security.Attributes(), TRUE, FALSE, global_name.c_str()));
  // Read at once, because success also needs it to tell a new event from an existing one.
  const DWORD error = GetLastError();
  if (!handle.IsValid()) {
    // Only an existing event refuses us.
    outcome = error == ERROR_ACCESS_DENIED ? Outcome::kAlreadyExists : Outcome::kFailed;
    return event;
  }
  // An existing event is kept open too; only a refused one gives kAlreadyExists without a handle.
  outcome = error == ERROR_ALREADY_EXISTS ? Outcome::kAlreadyExists : Outcome::kCreated;
  event.handle_ = std::move(handle);
  return event;
}

bool NamedEvent::IsOpen() const {
  return handle_.IsValid();
}

bool NamedEvent::Set() {
  return IsOpen() && SetEvent(win32::AsHandle(handle_)) != FALSE;
}

bool NamedEvent::IsSet() const {
  return IsOpen() && WaitForSingleObject(win32::AsHandle(handle_), 0) == WAIT_OBJECT_0;
}

}  // namespace platform
