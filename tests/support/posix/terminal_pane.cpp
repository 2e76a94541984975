#include "support/posix/terminal_pane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace test_support {
namespace {

constexpr auto kScreenWait = std::chrono::seconds(30);
constexpr char kSession[] = "pane";

}  // namespace

std::string ShellOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return output;
  char buffer[4096];
  size_t count = 0;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, count);
  pclose(pipe);
  return output;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TerminalPane::TerminalPane(const std::string& folder)
    : tmux_("tmux -f /dev/null -S " + ShellQuoted(folder + "/tmux.socket")) {}

TerminalPane::~TerminalPane() {
  if (started_)
    (void)ShellOutput(tmux_ + " kill-server");
}

std::string TerminalPane::Unavailable() {
  if (ShellOutput("command -v tmux").empty())
    return "tmux is not installed (scripts/setup installs it)";
  return {};
}

bool TerminalPane::Start(const std::string& script) {
  started_ = true;
  const std::string said = ShellOutput(tmux_ + " new-session -d -s " + kSession + " -x 100 -y 32 " +
                                       ShellQuoted(script));
  if (!ShellOutput(tmux_ + " list-sessions").starts_with(std::string(kSession) + ":")) {
    reason_ = "tmux cannot run here: " + said;
    return false;
  }
  return true;
}

std::string TerminalPane::Screen() const {
  return ShellOutput(tmux_ + " capture-pane -p -t " + kSession);
}

std::string TerminalPane::WaitFor(const std::string& text) const {
  const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
  std::string screen;
  while (std::chrono::steady_clock::now() < deadline) {
    screen = Screen();
    if (screen.find(text) != std::string::npos)
      return screen;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "the pane never showed " << text << "; it shows:\n" << screen;
  return screen;
}

void TerminalPane::Keys(const std::string& keys) const {
  (void)ShellOutput(tmux_ + " send-keys -t " + kSession + " " + keys);
}

void TerminalPane::Type(const std::string& text) const {
  (void)ShellOutput(tmux_ + " send-keys -t " + kSession + " -l " + ShellQuoted(text));
}

}  // namespace test_support
