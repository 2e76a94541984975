#pragma once

// Processes the client did not necessarily start: listing them by executable file name, waiting
// for them, asking them to close and ending them; and starting a program as the shell does.
//
// Windows lists with toolhelp when the kernel exports it and otherwise with the native system
// query; Linux reads /proc. Windows asks a process to close by posting WM_CLOSE to each of its
// top-level windows; Linux sends SIGTERM. Ending is TerminateProcess with exit code 0, SIGKILL.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/reset_on_move.h"
#include "platform/unique_handle.h"

namespace platform {

// SW_SHOW, the show command of a restarted main application.
inline constexpr int32_t kShowCommandShow = 5;
inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// One running process as a listing sees it.
struct ProcessEntry {
  uint32_t process_id = 0;
  // The executable's file name without folder. Windows: through the ANSI code page, as both
  // listings deliver it. Linux: the name of /proc/PID/exe, or of the first word of the command
  // line where that link cannot be read, or the kernel's short name of the process.
  std::string file_name;
};

// Which listing a ProcessLister uses. Tests force the native query so that it runs where
// toolhelp exists too; on Linux both read /proc.
enum class ProcessListing {
  kPreferred,    // toolhelp when all three of its entry points exist, else the native query
  kNativeQuery,  // ZwQuerySystemInformation with the process information class
};

// The system libraries and entry points of a listing, looked up at construction and freed at
// destruction. Non-copyable.
class ProcessLister {
 public:
  explicit ProcessLister(ProcessListing listing = ProcessListing::kPreferred);
  ~ProcessLister();
  ProcessLister(const ProcessLister&) = delete;
  ProcessLister& operator=(const ProcessLister&) = delete;

  // Calls `visit` for each running process until it returns true. False when the system could
  // not be asked or no listing is available; the last error code then says why. Linux skips
  // processes that have ended but were not reaped yet.
  bool ForEachProcess(const std::function<bool(const ProcessEntry&)>& visit) const;

 private:
  struct EntryPoints;
  std::unique_ptr<EntryPoints> entry_points_;
};

// GetCurrentProcessId, getpid.
[[nodiscard]] uint32_t CurrentProcessId();

// Whether the process runs the program file at `executable_path` as the user this process runs
// as. Windows: its full image path is that path (any letter case) and its token's user is ours.
// Linux: /proc/PID/exe is that file (the same device and inode) and the process is ours. False
// when the process cannot be asked (another user's, or gone).
[[nodiscard]] bool RunsFileAsThisUser(uint32_t process_id, const std::string& executable_path);

struct ShellStartResult;

// Whether a start the system refuses may show the system's error box. The box waits for the
// user, so whatever runs unattended suppresses it (SEE_MASK_FLAG_NO_UI); Linux shows none.
enum class StartErrorUi {
  kShow,
  kSuppress,
};

enum class WaitOutcome {
  kEnded,
  kTimedOut,
  kFailed,  // the handle is closed or the system could not wait
};

// The duty to reap a child of this process once it has ended, so that it is never left a zombie
// (Linux): when it goes before the child has been seen to end, a thread of its own waits for the
// child. Windows never holds one. Move-only.
class ChildReaping {
 public:
  ChildReaping() = default;
  explicit ChildReaping(uint32_t process_id) : process_id_(process_id) {}
  ChildReaping(ChildReaping&& other) noexcept : process_id_(other.Release()) {}
  ChildReaping& operator=(ChildReaping&& other) noexcept {
    if (this != &other) {
      HandOver();
      process_id_ = other.Release();
    }
    return *this;
  }
  ~ChildReaping() { HandOver(); }

  [[nodiscard]] bool Holds() const { return process_id_ != 0; }
  // The child has been reaped: nothing is left to do.
  void Done() { process_id_ = 0; }

 private:
  uint32_t Release() {
    const uint32_t process_id = process_id_;
    process_id_ = 0;
    return process_id;
  }
  void HandOver() noexcept;

  uint32_t process_id_ = 0;
};

// A process opened to wait for it and to end it: SYNCHRONIZE and PROCESS_TERMINATE rights with
// an inheritable handle on Windows; a pidfd on Linux, so that a signal never reaches another
// process that took the number over. Move-only; closing leaves the process running.
class ProcessHandle {
 public:
  ProcessHandle() = default;

  // A closed handle when the process is gone or may not be waited for and ended by this one
  // (missing rights, another user's process on Linux).
  [[nodiscard]] static ProcessHandle Open(uint32_t process_id);

  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] uint32_t ProcessId() const { return process_id_.Get(); }

  // Up to `timeout_ms` (kWaitForever: no limit) for the process to end.
  [[nodiscard]] WaitOutcome Wait(uint32_t timeout_ms);
  // Asks the process to close as a user would; it may ignore the request.
  void RequestClose() const;
  // Ends the process at once. False when it could not be ended.
  bool Terminate() const;
  // Until the process waits for user input, at most `timeout_ms` (WaitForInputIdle). Linux has
  // no such state: a started program counts as idle.
  void WaitForInputIdle(uint32_t timeout_ms) const;

  void Close();

 private:
  friend ShellStartResult ShellStart(const std::string& path, const std::string& parameters,
                                     int32_t show_command, StartErrorUi error_ui);

  // Process handle on Windows; pidfd on Linux, none there when only the number is known.
  UniqueHandle handle_;
  ResetOnMove<uint32_t> process_id_;
  // A Linux child of this process, reaped once it has been seen to end.
  ChildReaping reaping_;
  ResetOnMove<bool> open_;
};

struct ShellStartResult {
  // The system took the start request.
  bool accepted = false;
  // The started process; closed when the start was refused or gave no process.
  ProcessHandle process;
  // The system error code of a refused start.
  uint32_t error = 0;
};

// Starts `path` with the shell's default verb, `parameters` as its command line, no working
// folder and `show_command` for its first window, waiting until the start is complete
// (ShellExecuteEx with SEE_MASK_NOCLOSEPROCESS and SEE_MASK_FLAG_DDEWAIT, and
// SEE_MASK_FLAG_NO_UI when `error_ui` suppresses the error box). Linux runs the file itself
// (posix_spawn, never through a shell), its arguments split from `parameters` as
// SplitCommandLine does; the show command has no meaning there.
[[nodiscard]] ShellStartResult ShellStart(const std::string& path, const std::string& parameters,
                                          int32_t show_command,
                                          StartErrorUi error_ui = StartErrorUi::kShow);

}  // namespace platform
