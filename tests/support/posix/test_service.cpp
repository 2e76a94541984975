/*
 * Simulates one service without running a process: a shell script takes the place of systemctl and
 * keeps the service's state as three words in a file. Install writes the script and the first
 * state, then points the environment variable at the script. After that the code under test
 * changes the state by calling the script, and State reads the file to tell the test where the
 * service stands.
 */
#include "support/test_service.h"

#include <filesystem>
#include <sstream>

namespace test_support {
namespace {

// Each call: its arguments, each followed by a tab, on one line of calls.txt. The unit's state
// file holds "ActiveState FreezerState queries-left-while-stopping"; NAME.stop, when present,
// says how many state queries a stop lasts. Changes of state are appended to events.txt.
constexpr char kStandIn[] = R"(#!/bin/sh
dir='@FOLDER@'
{ printf '%s\t' "$@"; printf '\n'; } >> "$dir/calls.txt"
verb=; unit=; props=
while [ $# -gt 0 ]; do
  case $1 in
    --) unit=$2; break ;;
    --property=*) props="$props ${1#--property=}" ;;
    -*) ;;
    *) [ -n "$verb" ] || verb=$1 ;;
  esac
  shift
done
state="$dir/units/$unit"
if [ -z "$unit" ] || [ ! -f "$state" ]; then
  if [ "$verb" = show ]; then
    for p in $props; do
      case $p in
        LoadState) echo LoadState=not-found ;;
        ActiveState) echo ActiveState=inactive ;;
        FreezerState) echo FreezerState=running ;;
      esac
    done
    exit 0
  fi
  echo "Unit $unit not found." >&2
  exit 5
fi
read active freezer left < "$state"
event=; result=0
case $verb in
  start)
    if [ "$active" = inactive ]; then active=active; freezer=running; event=start; else result=1; fi ;;
  stop)
    if [ "$active" = active ]; then
      event=stop
      left=$(cat "$state.stop" 2>/dev/null || echo 0)
      if [ "$left" -gt 0 ]; then active=deactivating; else active=inactive; fi
    fi ;;
  freeze)
    if [ "$active" = active ] && [ "$freezer" = running ]; then freezer=frozen; event=pause; else result=1; fi ;;
  thaw)
    if [ "$freezer" = frozen ]; then freezer=running; event=continue; else result=1; fi ;;
  show)
    for p in $props; do
      case $p in
        LoadState) echo LoadState=loaded ;;
        ActiveState) echo ActiveState=$active ;;
        FreezerState) echo FreezerState=$freezer ;;
      esac
    done
    if [ "$active" = deactivating ]; then
      left=$((left - 1))
      [ "$left" -gt 0 ] || active=inactive
    fi ;;
  *) result=1 ;;
esac
echo "$active $freezer $left" > "$state"
[ -z "$event" ] || echo "$event" >> "$dir/events.txt"
exit $result
)";

// Replaces the first occurrence only; a text without the marker comes back unchanged.
std::string Replaced(std::string text, const std::string& marker, const std::string& value) {
  const size_t at = text.find(marker);
  return at == std::string::npos ? text : text.replace(at, marker.size(), value);
}

std::string UnitFile(const ScopedTempFolder& folder, const std::string& name) {
  return folder.File("units/" + name + ".service");
}

}  // namespace

void TestService::Install(StopSpeed stop_speed) {
  const std::string script = folder_.File("systemctl");
  WriteWholeFile(script, Replaced(kStandIn, "@FOLDER@", folder_.path()));
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // The folder must exist before the state file is written into it.
  std::filesystem::create_directory(folder_.File("units"));
  WriteWholeFile(UnitFile(folder_, name_), "inactive running 0\n");
  // The script looks for this file at each stop; without it a stop is complete at once. With 3,
  // the next three show calls still answer "deactivating", the third of them writes "inactive",
  // and the fourth reports it. With 1000, the stop outlasts the patience of a caller that polls
  // fewer times.
  if (stop_speed != StopSpeed::kAtOnce) {
    WriteWholeFile(UnitFile(folder_, name_) + ".stop",
                   stop_speed == StopSpeed::kSlow ? "3\n" : "1000\n");
  }
  // Holds until the ScopedEnvironment is destroyed, which puts the old value back.
  redirect_ = std::make_unique<ScopedEnvironment>("VELLORO_SYSTEMCTL", script);
  installed_ = true;
}

// Nothing has to be undone here, as the service exists only as files in folder_.
void TestService::Uninstall() {}

// Reads the state file itself instead of calling the script, so looking neither adds a line to
// calls.txt nor uses up one of the queries that a slow stop lasts.
TestServiceState TestService::State() const {
  std::istringstream state(ReadWholeFile(UnitFile(folder_, name_)));
  std::string active;
  std::string freezer;
  if (!(state >> active >> freezer))
    return TestServiceState::kMissing;
  if (active == "inactive" || active == "failed")
    return TestServiceState::kStopped;
  if (active == "deactivating")
    return TestServiceState::kStopPending;
  if (active != "active")
    return TestServiceState::kOther;
  // The freezer word counts only for an active unit: a stop leaves "frozen" in the file, and the
  // next start resets it.
  return freezer == "frozen" ? TestServiceState::kPaused : TestServiceState::kRunning;
}

}  // namespace test_support
