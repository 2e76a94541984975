#include "platform/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// Converts a wait status; a child ended by a signal reports as a shell does.
uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status))
    return static_cast<uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return 128u + static_cast<uint32_t>(WTERMSIG(status));
  return 1;
}

UniqueHandle OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return UniqueHandle(syscall(SYS_pidfd_open, pid, 0));
#else
  return UniqueHandle();
#endif
}

// Blocks until the child can be reaped or the time-out passes, without reaping it. A pidfd
// gives an exact wake-up; kernels without one are polled.
void AwaitExit(const UniqueHandle& pidfd, pid_t pid, uint32_t timeout_ms) {
  if (pidfd.IsValid()) {
    pollfd entry{posix::Fd(pidfd), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0)
        break;
      const int slice = static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
      const int result = poll(&entry, 1, slice);
      if (result > 0 || (result < 0 && errno != EINTR))
        break;
    }
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
      return;
    if (info.si_pid != 0 || std::chrono::steady_clock::now() >= deadline)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

ChildProcess ChildProcess::Start(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Only the standard streams pass to the child, as with Windows handles not inherited; an
  // inherited pipe end would otherwise keep the other side of a pipe waiting for its end.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  ChildProcess child;
  pid_t pid = 0;
  // glibc's posix_spawn reports a failed exec as its result, so a missing program never
  // appears as a started child.
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    child.process_id_ = static_cast<uint32_t>(pid);
    // Only this process reaps the child, so the number cannot have passed to another yet.
    child.handle_ = OpenPidfd(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

bool ChildProcess::IsStarted() const {
  return process_id_.Get() != 0;
}

std::optional<uint32_t> ChildProcess::Wait(uint32_t timeout_ms) {
  if (exit_code_.Get() || !IsStarted())
    return exit_code_.Get();
  const auto pid = static_cast<pid_t>(process_id_.Get());
  AwaitExit(handle_, pid, timeout_ms);
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = waitpid(pid, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid)
    exit_code_ = ExitCodeOf(status);
  return exit_code_.Get();
}

bool ChildProcess::Terminate() {
  if (!IsStarted())
    return false;
  if (exit_code_.Get())
    return true;
  // A child that ended but was not reaped is a zombie; kill still succeeds on it.
  return kill(static_cast<pid_t>(process_id_.Get()), SIGKILL) == 0;
}

void EndProcess(uint32_t exit_code) {
  ::_exit(static_cast<int>(exit_code));
}

}  // namespace platform
