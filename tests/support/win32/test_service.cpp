/*
 * Registers, removes and watches a Windows service that runs the test_service program. Each call
 * opens the service manager and the service afresh by name_, and Closer shuts both handles when
 * the call ends. Install does not start the service; Uninstall releases, stops and deletes it, and
 * State maps the manager's answer to the tests' own states.
 */
#include "support/test_service.h"

#include <windows.h>

#include <memory>
#include <type_traits>

#include <chrono>
#include <thread>

#include "platform/win32/wide.h"

namespace test_support {
namespace {

// Given as text because it becomes the last word of the service's command line.
std::string StopMs(StopSpeed stop_speed) {
  switch (stop_speed) {
    case StopSpeed::kAtOnce:
      return "0";
    case StopSpeed::kSlow:
      return "1500";
    case StopSpeed::kVerySlow:
      return "4294967295";  // held until Uninstall releases it
  }
  return "0";
}

struct Closer {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, Closer>;

Handle OpenManager() {
  return Handle(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
}

// A null manager gives a null service, so callers need to check the service alone.
Handle OpenTestService(const Handle& manager, const std::string& name) {
  if (manager == nullptr)
    return nullptr;
  return Handle(
      OpenServiceW(manager.get(), platform::win32::ToWide(name).c_str(), SERVICE_ALL_ACCESS));
}

// Keeps a path with spaces one argument on the command line.
std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

void TestService::Install(StopSpeed stop_speed) {
  const std::string command = Quoted(ProgramPath(TestProgramsFolder(), "test_service")) + " " +
                              Quoted(folder_.File("events.txt")) + " " + StopMs(stop_speed);
  const Handle manager = OpenManager();
  if (manager == nullptr)
    return;
  const std::wstring name = platform::win32::ToWide(name_);
  const Handle service(CreateServiceW(
      manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
      SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, platform::win32::ToWide(command).c_str(), nullptr,
      nullptr, nullptr, nullptr, nullptr));
  // A name that is already registered makes CreateServiceW fail, which leaves installed_ false.
  installed_ = service != nullptr;
}

void TestService::Uninstall() {
  const Handle manager = OpenManager();
  const Handle service = OpenTestService(manager, name_);
  if (service == nullptr)
    return;
  // A service held in its stop lets go now.
  WriteWholeFile(folder_.File("events.txt") + ".release", "");
  SERVICE_STATUS status = {};
  // A paused service is continued before it is told to stop. Both results are ignored, since a
  // service that is already stopped refuses both controls.
  ControlService(service.get(), SERVICE_CONTROL_CONTINUE, &status);
  ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
  (void)WaitForState(TestServiceState::kStopped, 20000);
  // This only marks the service for deletion: it disappears once it is stopped and the last handle
  // to it is closed.
  DeleteService(service.get());
}

TestServiceState TestService::State() const {
  const Handle manager = OpenManager();
  const Handle service = OpenTestService(manager, name_);
  // Any failure to open counts as missing, that of the manager included.
  if (service == nullptr)
    return TestServiceState::kMissing;
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof(status), &needed)) {
    return TestServiceState::kOther;
  }
  switch (status.dwCurrentState) {
    case SERVICE_STOPPED:
      return TestServiceState::kStopped;
    case SERVICE_STOP_PENDING:
      return TestServiceState::kStopPending;
    case SERVICE_RUNNING:
      return TestServiceState::kRunning;
    case SERVICE_PAUSED:
      return TestServiceState::kPaused;
    // The start, pause and continue pending states end up here.
    default:
      return TestServiceState::kOther;
  }
}

}  // namespace test_support
