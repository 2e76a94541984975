#pragma once

// A program in a real terminal: a tmux server of the test's own runs it in a pane of 100 x 32;
// the test presses keys and reads the pane.

#include <string>

namespace test_support {

class TerminalPane {
 public:
  // The server's socket goes into `folder`.
  explicit TerminalPane(const std::string& folder);
  ~TerminalPane();
  TerminalPane(const TerminalPane&) = delete;
  TerminalPane& operator=(const TerminalPane&) = delete;

  // Why tmux cannot be used here; empty when it can.
  [[nodiscard]] static std::string Unavailable();

  // Starts the script in the pane; false, with the reason, when tmux cannot run here.
  bool Start(const std::string& script);
  [[nodiscard]] const std::string& reason() const { return reason_; }

  [[nodiscard]] std::string Screen() const;
  // Waits (30 s at most) until the pane shows `text`, and returns the pane as it was then; a
  // pane that never shows it fails the test.
  std::string WaitFor(const std::string& text) const;
  // Keys as tmux send-keys names them ("n", "Enter", "Tab", "Escape").
  void Keys(const std::string& keys) const;
  // Characters typed as they are.
  void Type(const std::string& text) const;

 private:
  std::string tmux_;
  std::string reason_;
  bool started_ = false;
};

// A shell word that stands for `text` as it is.
[[nodiscard]] std::string ShellQuoted(const std::string& text);

// What a shell command printed, its errors too; empty when it could not run.
[[nodiscard]] std::string ShellOutput(const std::string& command);

}  // namespace test_support
