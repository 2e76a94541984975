#pragma once

// The machine's service manager, as the service items use it: open a service by name, send it
// a control, start it, read its state. Windows uses the Service Control Manager. Linux drives
// systemd units through `systemctl` (the program named by VELLORO_SYSTEMCTL, by default
// /usr/bin/systemctl), run without a shell and never waiting for a job or a password: a name
// without a unit suffix stands for NAME.service, pause and continue freeze and thaw the unit.
//
// Tests stand in for the manager through the interfaces and the factory type. Names avoid the
// Win32 function names, which <windows.h> turns into macros.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The control codes of ControlService.
enum class ServiceControlCode : uint32_t {
  kStop = 1,      // SERVICE_CONTROL_STOP
  kPause = 2,     // SERVICE_CONTROL_PAUSE
  kContinue = 3,  // SERVICE_CONTROL_CONTINUE
};

// The current state of SERVICE_STATUS, with its numbers.
enum class ServiceState : uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
  kContinuePending = 5,
  kPausePending = 6,
  kPaused = 7,
};

// One opened service; closed when destroyed.
class IService {
 public:
  virtual ~IService() = default;
  // Sends the control. False when the service refused it (not running, not pausable...).
  virtual bool Control(ServiceControlCode code) = 0;
  // Asks for a start without arguments; does not wait for the service to run. False when
  // refused (already running, disabled...).
  virtual bool Start() = 0;
  // None when the state cannot be read.
  [[nodiscard]] virtual std::optional<ServiceState> QueryState() = 0;
  // Removes the service (DeleteService: once it has stopped). Linux: disables the unit,
  // removes its file from the unit folder and has systemd read its units again; false when the
  // file could not be removed.
  virtual bool Delete() = 0;
};

// A service the client installs for itself: a program of its own process, started with the
// system, running as the machine's own account (LocalSystem, root), errors at its start
// ignored.
struct ServiceDefinition {
  // Windows: the service name, also shown as its display name. Linux: the unit's Description.
  std::string name;
  // Linux: the unit's name, without ".service" (the name above is rarely a unit name).
  std::string unit_name;
  // The program and its arguments; Windows joins them into the service's command line with the
  // program in double quotes.
  std::string program;
  std::vector<std::string> arguments;
};

// The name by which the service manager knows the service: the name on Windows, the unit name
// on Linux. What IServiceManager::Open takes.
[[nodiscard]] std::string InstalledServiceName(const ServiceDefinition& definition);

struct ServiceOpening {
  // None when the service could not be opened.
  std::unique_ptr<IService> service;
  // The system error code of a failed opening (ERROR_SERVICE_DOES_NOT_EXIST, an errno on
  // Linux: ENOENT for a unit systemd does not know, EINVAL for a name that is no unit name).
  uint32_t error = 0;
};

// The opened service manager; closed when destroyed.
class IServiceManager {
 public:
  virtual ~IServiceManager() = default;
  // Opens the service with every access right (SERVICE_ALL_ACCESS).
  [[nodiscard]] virtual ServiceOpening Open(const std::string& name) = 0;
  // Creates the service (CreateServiceW with SERVICE_AUTO_START); it is not started. Linux
  // writes the unit file NAME.service into the unit folder ($VELLORO_SYSTEMD_UNIT_DIR, else
  // /etc/systemd/system) and enables it. The error of a service that exists already is
  // ERROR_SERVICE_EXISTS, EEXIST on Linux.
  [[nodiscard]] virtual ServiceOpening Create(const ServiceDefinition& definition) = 0;
};

struct ServiceManagerOpening {
  // None when the manager could not be opened.
  std::unique_ptr<IServiceManager> manager;
  uint32_t error = 0;
};

using ServiceManagerFactory = std::function<ServiceManagerOpening()>;

// The local machine's manager: OpenSCManagerW on the default database with
// SC_MANAGER_CREATE_SERVICE. Linux checks that systemctl can be run (an errno otherwise).
[[nodiscard]] ServiceManagerOpening OpenLocalServiceManager();

enum class ServiceManagerAccess {
  kConnect,        // SC_MANAGER_CONNECT: open existing services
  kCreateService,  // SC_MANAGER_CREATE_SERVICE; Linux: the unit folder must be writable too
};

// The local machine's manager for what the caller means to do with it.
[[nodiscard]] ServiceManagerOpening OpenLocalServiceManagerFor(ServiceManagerAccess access);

}  // namespace platform
