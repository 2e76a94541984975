#include "platform/service_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/posix/run_program.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

constexpr char kDefaultSystemctl[] = "/usr/bin/systemctl";
constexpr char kDefaultUnitFolder[] = "/etc/systemd/system";
// A systemctl that hangs (a manager that does not answer) must not hold the update for ever.
constexpr auto kRunLimit = std::chrono::seconds(30);
constexpr size_t kMaxUnitName = 255;

constexpr std::array<std::string_view, 11> kUnitSuffixes = {
    "service", "socket", "device", "mount", "automount", "swap",
    "target",  "path",   "timer",  "slice", "scope"};

std::string SystemctlPath() {
  const std::optional<std::string> configured = EnvironmentValue("VELLORO_SYSTEMCTL");
  return configured && !configured->empty() ? *configured : std::string(kDefaultSystemctl);
}

std::string UnitFolder() {
  std::string folder = EnvironmentValue("VELLORO_SYSTEMD_UNIT_DIR").value_or("");
  if (folder.empty())
    return kDefaultUnitFolder;
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// The characters systemd allows in unit names. Anything else in a name from the update
// description is refused before it reaches systemctl.
bool IsUnitName(std::string_view name) {
  if (name.empty() || name.size() > kMaxUnitName)
    return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
           c == '_' || c == '.' || c == '-' || c == '@' || c == '\\';
  });
}

// A Windows service name names a service: without a unit suffix it is NAME.service.
std::string UnitOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos &&
      std::find(kUnitSuffixes.begin(), kUnitSuffixes.end(),
                std::string_view(name).substr(dot + 1)) != kUnitSuffixes.end()) {
    return name;
  }
  return name + ".service";
}

using RunResult = posix::ProgramRun;

RunResult RunSystemctl(std::vector<std::string> arguments) {
  return posix::RunProgram(SystemctlPath(), std::move(arguments), kRunLimit);
}

// Options first: never a pager, never a password prompt that would wait for a user.
std::vector<std::string> Command(std::initializer_list<std::string> options, std::string verb,
                                 const std::string& unit) {
  std::vector<std::string> arguments = {"--no-pager", "--no-ask-password"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(std::move(verb));
  // Whatever the name looks like, it is not an option.
  arguments.emplace_back("--");
  arguments.push_back(unit);
  return arguments;
}

// The value of KEY=VALUE in systemctl show's output; none when the key is missing.
std::optional<std::string> ShownValue(const std::string& output, std::string_view key) {
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos)
      end = output.size();
    const std::string_view line(output.data() + start, end - start);
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == '=')
      return std::string(line.substr(key.size() + 1));
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<ServiceState> StateOf(std::string_view active, std::string_view freezer) {
  if (active == "inactive" || active == "failed")
    return ServiceState::kStopped;
  if (active == "activating")
    return ServiceState::kStartPending;
  if (active == "deactivating")
    return ServiceState::kStopPending;
  if (active != "active" && active != "reloading")
    return std::nullopt;
  if (freezer == "frozen")
    return ServiceState::kPaused;
  if (freezer == "freezing")
    return ServiceState::kPausePending;
  if (freezer == "thawing")
    return ServiceState::kContinuePending;
  return ServiceState::kRunning;
}

class SystemdUnit final : public IService {
 public:
  explicit SystemdUnit(std::string unit) : unit_(std::move(unit)) {}

  bool Control(ServiceControlCode code) override {
    switch (code) {
      case ServiceControlCode::kStop:
        return Succeeds(Command({"--no-block"}, "stop", unit_));
      case ServiceControlCode::kPause:
        return Succeeds(Command({}, "freeze", unit_));
      case ServiceControlCode::kContinue:
        return Succeeds(Command({}, "thaw", unit_));
    }
    return false;
  }

  bool Start() override { return Succeeds(Command({"--no-block"}, "start", unit_)); }

  bool Delete() override {
    (void)Succeeds(Command({}, "disable", unit_));
    const std::string path = UnitFolder() + "/" + unit_;
    const bool removed = ::unlink(path.c_str()) == 0;
    // systemd forgets the unit only once it reads its units again.
    (void)RunSystemctl({"--no-pager", "--no-ask-password", "daemon-reload"});
    return removed;
  }

  std::optional<ServiceState> QueryState() override {
    const RunResult shown =
        RunSystemctl(Command({"--property=ActiveState", "--property=FreezerState"}, "show", unit_));
    if (!shown.ran || shown.exit_code != 0)
      return std::nullopt;
    const std::optional<std::string> active = ShownValue(shown.output, "ActiveState");
    if (!active)
      return std::nullopt;
    return StateOf(*active, ShownValue(shown.output, "FreezerState").value_or(""));
  }

 private:
  static bool Succeeds(std::vector<std::string> arguments) {
    const RunResult run = RunSystemctl(std::move(arguments));
    return run.ran && run.exit_code == 0;
  }

  std::string unit_;
};

// One word of ExecStart= in double quotes, as systemd splits and unescapes it; `$` and `%`
// doubled, so that neither variables nor specifiers change the path. None for a word with a
// control character, which no unit line can hold.
std::optional<std::string> QuotedExecWord(const std::string& word) {
  std::string quoted = "\"";
  for (const char c : word) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return std::nullopt;
    if (c == '\\' || c == '"')
      quoted += '\\';
    else if (c == '$' || c == '%')
      quoted += c;
    quoted += c;
  }
  return quoted + "\"";
}

// A Description= value: control characters become spaces, specifiers are doubled.
std::string DescriptionText(const std::string& text) {
  std::string description;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      description += ' ';
    else if (c == '%')
      description += "%%";
    else
      description += c;
  }
  return description;
}

std::optional<std::string> UnitFileText(const ServiceDefinition& definition) {
  // systemd would look a relative program up; a backslash separates on Linux too.
  const std::string program = NormalizePath(definition.program);
  if (program.empty() || program.front() != '/')
    return std::nullopt;
  std::optional<std::string> command = QuotedExecWord(program);
  for (const std::string& argument : definition.arguments) {
    const std::optional<std::string> word = QuotedExecWord(argument);
    if (!command || !word)
      return std::nullopt;
    *command += " " + *word;
  }
  if (!command)
    return std::nullopt;
  return "# Installed by the update client; its uninstallation removes it.\n"
         "[Unit]\nDescription=" +
         DescriptionText(definition.name) + "\n\n[Service]\nType=simple\nExecStart=" + *command +
         // A service that failed comes back: a client cannot end it for everyone.
         "\nRestart=on-failure\nRestartSec=1" + "\n\n[Install]\nWantedBy=multi-user.target\n";
}

bool WriteNewFile(const std::string& path, const std::string& text, int& error) {
  UniqueHandle fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd.IsValid()) {
    error = errno;
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(posix::Fd(fd), text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      error = errno;
      ::unlink(path.c_str());
      return false;
    }
    done += static_cast<size_t>(written);
  }
  // Mode 0644 whatever the umask: systemd reads it, nobody else may change it.
  (void)::fchmod(posix::Fd(fd), 0644);
  return true;
}

class SystemdManager final : public IServiceManager {
 public:
  ServiceOpening Create(const ServiceDefinition& definition) override {
    ServiceOpening opening;
    const std::string unit = definition.unit_name + ".service";
    const std::optional<std::string> text = UnitFileText(definition);
    if (!IsUnitName(unit) || !text) {
      opening.error = EINVAL;
      return opening;
    }
    const std::string path = UnitFolder() + "/" + unit;
    int error = 0;
    if (!WriteNewFile(path, *text, error)) {
      opening.error = static_cast<uint32_t>(error);
      return opening;
    }
    // Enabling reads the new unit in.
    const RunResult enabled = RunSystemctl(Command({}, "enable", unit));
    if (!enabled.ran || enabled.exit_code != 0) {
      ::unlink(path.c_str());
      (void)RunSystemctl({"--no-pager", "--no-ask-password", "daemon-reload"});
      opening.error = enabled.ran ? EIO : static_cast<uint32_t>(enabled.error);
      return opening;
    }
    opening.service = std::make_unique<SystemdUnit>(unit);
    return opening;
  }

  ServiceOpening Open(const std::string& name) override {
    ServiceOpening opening;
    if (!IsUnitName(name)) {
      opening.error = EINVAL;
      return opening;
    }
    std::string unit = UnitOf(name);
    const RunResult shown = RunSystemctl(Command({"--property=LoadState"}, "show", unit));
    if (!shown.ran) {
      opening.error = static_cast<uint32_t>(shown.error);
      return opening;
    }
    const std::optional<std::string> load_state = ShownValue(shown.output, "LoadState");
    if (shown.exit_code != 0 || !load_state) {
      // systemctl ran but could not ask the manager (no systemd on this machine).
      opening.error = EIO;
      return opening;
    }
    if (*load_state == "not-found") {
      opening.error = ENOENT;
      return opening;
    }
    opening.service = std::make_unique<SystemdUnit>(std::move(unit));
    return opening;
  }
};

}  // namespace

std::string InstalledServiceName(const ServiceDefinition& definition) {
  return definition.unit_name;
}

ServiceManagerOpening OpenLocalServiceManager() {
  return OpenLocalServiceManagerFor(ServiceManagerAccess::kConnect);
}

ServiceManagerOpening OpenLocalServiceManagerFor(ServiceManagerAccess access) {
  ServiceManagerOpening opening;
  if (::access(SystemctlPath().c_str(), X_OK) != 0 ||
      (access == ServiceManagerAccess::kCreateService &&
       ::access(UnitFolder().c_str(), W_OK | X_OK) != 0)) {
    opening.error = static_cast<uint32_t>(errno);
    return opening;
  }
  opening.manager = std::make_unique<SystemdManager>();
  return opening;
}

}  // namespace platform
