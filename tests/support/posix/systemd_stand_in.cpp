#include "support/systemd_stand_in.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/background_program.h"

namespace test_support {
namespace {

// ExecStart's words are in double quotes, which `eval set --` takes apart as systemd does for
// the paths of a test. A process that has ended but not been reaped counts as gone.
constexpr char kScript[] = R"sh(#!/bin/sh
dir='@FOLDER@'
verb=; unit=; props=; words=
for a in "$@"; do
  case $a in
    --property=*|--no-pager|--no-ask-password|--no-block) ;;
    *) words="$words $a" ;;
  esac
done
echo "${words# }" >> "$dir/calls.txt"
while [ $# -gt 0 ]; do
  case $1 in
    --) unit=$2; break ;;
    --property=*) props="$props ${1#--property=}" ;;
    -*) ;;
    *) [ -n "$verb" ] || verb=$1 ;;
  esac
  shift
done
file="$dir/units/$unit"; pidfile="$dir/$unit.pid"
running() {
  [ -f "$pidfile" ] || return 1
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$(cat "$pidfile")/status" 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}
case $verb in
  daemon-reload|disable) exit 0 ;;
  enable) [ -f "$file" ]; exit $? ;;
  start)
    [ -f "$file" ] || exit 5
    running && exit 0
    line=$(sed -n 's/^ExecStart=//p' "$file")
    eval "set -- $line"
    "$@" </dev/null >>"$dir/service-output.txt" 2>&1 &
    echo $! > "$pidfile"
    exit 0 ;;
  stop)
    if running; then kill -TERM "$(cat "$pidfile")"; fi
    exit 0 ;;
  show)
    for p in $props; do
      case $p in
        LoadState) if [ -f "$file" ]; then echo LoadState=loaded; else echo LoadState=not-found; fi ;;
        ActiveState) if running; then echo ActiveState=active; else echo ActiveState=inactive; fi ;;
        FreezerState) echo FreezerState=running ;;
      esac
    done
    exit 0 ;;
esac
exit 1
)sh";

}  // namespace

SystemdStandIn::SystemdStandIn() {
  std::string script = kScript;
  const std::string marker = "@FOLDER@";
  // The path lands between single quotes in the script, so it must not contain one itself.
  script.replace(script.find(marker), marker.size(), folder_.path());
  const std::string path = folder_.File("systemctl");
  WriteWholeFile(path, script);
  std::filesystem::permissions(std::filesystem::u8path(path), std::filesystem::perms::owner_all);
  std::filesystem::create_directory(std::filesystem::u8path(UnitFolder()));
  systemctl_ = std::make_unique<ScopedEnvironment>("VELLORO_SYSTEMCTL", path);
  units_ = std::make_unique<ScopedEnvironment>("VELLORO_SYSTEMD_UNIT_DIR", UnitFolder());
}

// Services run in the background and would outlive the test, so those still there are killed. A
// .pid file stays after a stop, so it says only which process was started last.
SystemdStandIn::~SystemdStandIn() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path(), error)) {
    if (entry.path().extension() != ".pid")
      continue;
    std::istringstream text(ReadWholeFile(entry.path().string()));
    int pid = 0;
    // For kill, 0 and negative numbers mean whole process groups, hence the check that the id is
    // positive.
    if (text >> pid && pid > 0)
      (void)::kill(pid, SIGKILL);
  }
}  // namespace

// The script leaves --property, --no-pager, --no-ask-password and --no-block out of the log:
// "--no-pager stop -- a.service" is listed as "stop -- a.service".
std::vector<std::string> SystemdStandIn::Calls() const {
  std::istringstream text(ReadWholeFile(folder_.File("calls.txt")));
  std::vector<std::string> calls;
  for (std::string line; std::getline(text, line);)
    calls.push_back(line);
  return calls;
}

bool SystemdStandIn::Running(const std::string& unit) const {
  std::istringstream text(ReadWholeFile(folder_.File(unit + ".pid")));
  int pid = 0;
  if (!(text >> pid) || pid <= 0)
    return false;
  std::istringstream status(ReadWholeFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    // The line reads like "State: S (sleeping)"; a capital Z appears in it only for a zombie,
    // which has ended but not been reaped.
    if (line.starts_with("State:"))
      return line.find('Z') == std::string::npos;
  }
  return false;
}

bool SystemdStandIn::Kill(const std::string& unit) {
  std::istringstream text(ReadWholeFile(folder_.File(unit + ".pid")));
  int pid = 0;
  if (!(text >> pid) || pid <= 0 || ::kill(pid, SIGKILL) != 0)
    return false;
  for (int i = 0; i < 500 && Running(unit); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return !Running(unit);
}

bool SystemdStandIn::Restart(const std::string& unit) {
  const std::string command = "'" + folder_.File("systemctl") + "' start -- '" + unit + "'";
  return std::system(command.c_str()) == 0;
}

}  // namespace test_support
