/*
 * Holds the part of the test service that is the same on every platform: choosing its name,
 * polling its state and parsing the logs in its scratch folder. The constructor picks the name
 * before calling Install, and the destructor calls Uninstall while the folder still exists.
 */
#include "support/test_service.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TestService::TestService(StopSpeed stop_speed) {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  // The "x" keeps the two numbers apart: without it, 12 and 3 would read the same as 1 and 23.
  name_ = "VelloroTest" + std::to_string(stamp % 1000000000) + "x" + std::to_string(counter++);
  Install(stop_speed);
}

TestService::~TestService() {
  Uninstall();
}

bool TestService::WaitForState(TestServiceState state, int timeout_ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The state is checked before the deadline, so even a timeout of 0 gets one look.
  while (State() != state) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> TestService::Events() const {
  return Lines(ReadWholeFile(folder_.File("events.txt")));
}

std::vector<std::vector<std::string>> TestService::SystemctlCalls() const {
  std::vector<std::vector<std::string>> calls;
  for (const std::string& line : Lines(ReadWholeFile(folder_.File("calls.txt")))) {
    std::vector<std::string> arguments;
    size_t start = 0;
    // A tab ends each argument rather than separating two: "stop\t--\t" gives "stop" and "--".
    // Text after the last tab is not taken, and empty arguments are kept.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      arguments.push_back(line.substr(start, tab - start));
    calls.push_back(arguments);
  }
  return calls;
}

}  // namespace test_support
