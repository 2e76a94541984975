#include "platform/service_control.h"

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/win32/wide.h"

namespace platform {
namespace {

// Service handles close with CloseServiceHandle, not CloseHandle.
struct ServiceHandleCloser {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};

using UniqueServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleCloser>;

class WindowsService final : public IService {
 public:
  explicit WindowsService(UniqueServiceHandle handle) : handle_(std::move(handle)) {}

  bool Control(ServiceControlCode code) override {
    SERVICE_STATUS status = {};
    return ControlService(handle_.get(), static_cast<DWORD>(code), &status) != FALSE;
  }

  bool Start() override { return StartServiceW(handle_.get(), 0, nullptr) != FALSE; }

  std::optional<ServiceState> QueryState() override {
    SERVICE_STATUS_PROCESS status = {};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(handle_.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof(status), &needed)) {
      return std::nullopt;
    }
    if (status.dwCurrentState < SERVICE_STOPPED || status.dwCurrentState > SERVICE_PAUSED)
      return std::nullopt;
    return static_cast<ServiceState>(status.dwCurrentState);
  }

  bool Delete() override { return DeleteService(handle_.get()) != FALSE; }

 private:
  UniqueServiceHandle handle_;
};

class WindowsServiceManager final : public IServiceManager {
 public:
  explicit WindowsServiceManager(UniqueServiceHandle handle) : handle_(std::move(handle)) {}

  ServiceOpening Open(const std::string& name) override {
    ServiceOpening opening;
    UniqueServiceHandle service(
        OpenServiceW(handle_.get(), win32::ToWide(name).c_str(), SERVICE_ALL_ACCESS));
    if (service == nullptr) {
      opening.error = GetLastError();
      return opening;
    }
    opening.service = std::make_unique<WindowsService>(std::move(service));
    return opening;
  }

  ServiceOpening Create(const ServiceDefinition& definition) override {
    ServiceOpening opening;
    std::string command_line = "\"" + definition.program + "\"";
    for (const std::string& argument : definition.arguments)
      command_line += " " + argument;
    const std::wstring name = win32::ToWide(definition.name);
    UniqueServiceHandle service(CreateServiceW(
        handle_.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_AUTO_START, SERVICE_ERROR_IGNORE, win32::ToWide(command_line).c_str(), nullptr,
        nullptr, nullptr, nullptr, nullptr));
    if (service == nullptr) {
      opening.error = GetLastError();
      return opening;
    }
    // Started again a second after a failure, as the systemd unit is: no client can end the
    // service for everyone. A manager that cannot keep the setting leaves it as it was.
    SC_ACTION restart{SC_ACTION_RESTART, 1000};
    SERVICE_FAILURE_ACTIONSW actions{};
    actions.dwResetPeriod = 86400;
    actions.cActions = 1;
    actions.lpsaActions = &restart;
    (void)ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &actions);
    opening.service = std::make_unique<WindowsService>(std::move(service));
    return opening;
  }

 private:
  UniqueServiceHandle handle_;
};

}  // namespace

std::string InstalledServiceName(const ServiceDefinition& definition) {
  return definition.name;
}

ServiceManagerOpening OpenLocalServiceManager() {
  return OpenLocalServiceManagerFor(ServiceManagerAccess::kCreateService);
}

ServiceManagerOpening OpenLocalServiceManagerFor(ServiceManagerAccess access) {
  ServiceManagerOpening opening;
  UniqueServiceHandle manager(OpenSCManagerW(
      nullptr, nullptr,
      access == ServiceManagerAccess::kConnect ? SC_MANAGER_CONNECT : SC_MANAGER_CREATE_SERVICE));
  if (manager == nullptr) {
    opening.error = GetLastError();
    return opening;
  }
  opening.manager = std::make_unique<WindowsServiceManager>(std::move(manager));
  return opening;
}

}  // namespace platform
