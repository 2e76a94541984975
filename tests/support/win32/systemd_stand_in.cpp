#include "support/systemd_stand_in.h"

#include <windows.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/win32/wide.h"

namespace test_support {

// Windows has its Service Control Manager: nothing stands in for it.
SystemdStandIn::SystemdStandIn() = default;
SystemdStandIn::~SystemdStandIn() = default;

std::vector<std::string> SystemdStandIn::Calls() const {
  return {};
}

bool SystemdStandIn::Running(const std::string&) const {
  return false;
}

namespace {

struct ServiceManager {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = nullptr;
  ServiceManager(const std::string& name, DWORD access) {
    if (manager != nullptr)
      service = OpenServiceW(manager, platform::win32::ToWide(name).c_str(), access);
  }
  ~ServiceManager() {
    if (service != nullptr)
      CloseServiceHandle(service);
    if (manager != nullptr)
      CloseServiceHandle(manager);
  }
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  [[nodiscard]] std::optional<SERVICE_STATUS_PROCESS> Status() const {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (service == nullptr ||
        !QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof(status), &needed)) {
      return std::nullopt;
    }
    return status;
  }
};

}  // namespace

// `unit` is the service's name here: its process is ended as a crash would end it.
bool SystemdStandIn::Kill(const std::string& unit) {
  const ServiceManager services(unit, SERVICE_QUERY_STATUS);
  const std::optional<SERVICE_STATUS_PROCESS> status = services.Status();
  if (!status || status->dwProcessId == 0)
    return false;
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status->dwProcessId);
  if (process == nullptr)
    return false;
  const bool killed = TerminateProcess(process, 1) != FALSE;
  (void)WaitForSingleObject(process, 10000);
  CloseHandle(process);
  // Wine's manager may not say so at once, or at all: a while is given, then the process's end
  // is enough.
  for (int i = 0; i < 40 && killed; ++i) {
    const std::optional<SERVICE_STATUS_PROCESS> now = services.Status();
    if (now && now->dwCurrentState == SERVICE_STOPPED)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return killed;
}

bool SystemdStandIn::Restart(const std::string& unit) {
  const ServiceManager services(unit, SERVICE_START);
  return services.service != nullptr && (StartServiceW(services.service, 0, nullptr) != FALSE ||
                                         GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
}

}  // namespace test_support
