#include "platform/service_host.h"

#include <windows.h>

#include <mutex>
#include <utility>

#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr DWORD kAcceptedWhileRunning = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;

// What the dispatcher's callbacks reach: they take no context of their own. Set once, before
// the dispatcher starts.
struct RunningService {
  std::wstring name;
  ServiceHooks hooks;
  std::mutex mutex;
  SERVICE_STATUS_HANDLE status_handle = nullptr;
  SERVICE_STATUS status{};
};

RunningService* running_service = nullptr;

void Report(DWORD state, DWORD accepted) {
  std::lock_guard lock(running_service->mutex);
  running_service->status.dwCurrentState = state;
  running_service->status.dwControlsAccepted = accepted;
  SetServiceStatus(running_service->status_handle, &running_service->status);
}

DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    running_service->hooks.stop();
    Report(SERVICE_STOP_PENDING, 0);
    return NO_ERROR;
  }
  std::lock_guard lock(running_service->mutex);
  SetServiceStatus(running_service->status_handle, &running_service->status);
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  RunningService& service = *running_service;
  service.status = {};
  service.status.dwServiceType = SERVICE_WIN32;
  service.status.dwCurrentState = SERVICE_STOPPED;
  service.status_handle =
      RegisterServiceCtrlHandlerExW(service.name.c_str(), ControlHandler, nullptr);
  if (service.status_handle == nullptr)
    return;
  Report(SERVICE_START_PENDING, kAcceptedWhileRunning);
  Report(SERVICE_RUNNING, kAcceptedWhileRunning);
  service.hooks.run();
  Report(SERVICE_STOP_PENDING, 0);
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

bool RunAsService(const std::string& name, ServiceHooks hooks) {
  static RunningService service;
  service.name = win32::ToWide(name);
  service.hooks = std::move(hooks);
  running_service = &service;
  SERVICE_TABLE_ENTRYW table[] = {{service.name.data(), ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) != FALSE;
}

}  // namespace platform
