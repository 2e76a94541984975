#pragma once

// Child processes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/reset_on_move.h"
#include "platform/unique_handle.h"

namespace platform {

// One started program. Move-only; destroying it closes the handle but leaves the program
// running (on Linux a child that ends later stays a zombie until this process ends).
class ChildProcess {
 public:
  ChildProcess() = default;

  // Starts `program` with the arguments, in the caller's folder and environment. A program
  // without a folder is looked up on the search path. Each argument arrives in the child's argv
  // unchanged: on Windows the command line is quoted as the C runtime splits it. A failed start
  // (missing program, no rights) gives an object that is not started.
  [[nodiscard]] static ChildProcess Start(const std::string& program,
                                          const std::vector<std::string>& arguments);

  [[nodiscard]] bool IsStarted() const;
  // The exit code once the process has ended within the time-out; none while it runs or when
  // it was not started. A Linux child ended by a signal reports 128 + the signal number. Later
  // calls give the same code again.
  [[nodiscard]] std::optional<uint32_t> Wait(uint32_t timeout_ms);
  // Ends the process at once (TerminateProcess with exit code 1, SIGKILL). False when it was
  // not started or could not be ended; true when it had ended already.
  bool Terminate();

 private:
  // The process handle on Windows. A pidfd on Linux, none where the kernel has no pidfds: the
  // process id is what Linux signals and reaps by.
  UniqueHandle handle_;
  ResetOnMove<uint32_t> process_id_;
  ResetOnMove<std::optional<uint32_t>> exit_code_;
};

// Ends this process at once with the exit code (ExitProcess, _exit): no destructors run and
// other threads stop where they are.
[[noreturn]] void EndProcess(uint32_t exit_code);

// The Windows command line that makes the C runtime hand `program` and `arguments` to the
// child's argv unchanged (exposed for tests).
[[nodiscard]] std::string QuoteCommandLine(const std::string& program,
                                           const std::vector<std::string>& arguments);
// The arguments part of QuoteCommandLine alone: how the Linux client hands its argv on as the
// one command line a Windows program receives.
[[nodiscard]] std::string QuoteArguments(const std::vector<std::string>& arguments);

// The arguments of a Windows command line as the C runtime splits them: the inverse of the
// arguments part of QuoteCommandLine. The Linux back end passes command lines on this way.
[[nodiscard]] std::vector<std::string> SplitCommandLine(const std::string& command_line);

}  // namespace platform
