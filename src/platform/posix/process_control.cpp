/*
 * Finds, watches, signals and starts other processes on Linux. A ProcessHandle comes from Open,
 * for a running process, or from ShellStart, for a new child; both prefer a pidfd and fall back to
 * the process number, with /proc for its state, when the kernel has none. Waiting and signalling
 * choose between the two by whether the pidfd is valid. A child must also be reaped: Wait does so
 * once it sees the end, and HandOver does so for a child nobody waits for any longer.
 */
#include "platform/process_control.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// A file that cannot be opened gives an empty string, which the callers take as "no such process"
// or "try the next source".
std::string ReadProcFile(uint32_t process_id, const char* name) {
  std::ifstream in("/proc/" + std::to_string(process_id) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string AfterLastSlash(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The state letter after the name in parentheses, which may itself hold ") ".
char ProcessState(uint32_t process_id) {
  // The search runs from the end because the name may hold parentheses: in "42 (a) b) S 1" the
  // last ')' is the one after b, and two characters on stands S.
  const std::string stat = ReadProcFile(process_id, "stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

// A state that cannot be read counts as ended, since the stat file disappears with the process.
bool HasEnded(uint32_t process_id) {
  const char state = ProcessState(process_id);
  return state == '\0' || state == 'Z' || state == 'X';
}

std::string ExecutableName(uint32_t process_id) {
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(process_id) + "/exe";
  // readlink writes no terminating null, so the name is taken by the returned length.
  const ssize_t length = readlink(link.c_str(), target, sizeof(target));
  if (length > 0) {
    std::string_view path(target, static_cast<size_t>(length));
    // A program whose file was replaced while it ran, as an update does.
    if (path.ends_with(kDeletedSuffix))
      path.remove_suffix(kDeletedSuffix.size());
    return AfterLastSlash(path);
  }
  // Another user's process: its command line is readable, its executable link is not.
  const std::string command_line = ReadProcFile(process_id, "cmdline");
  // The arguments in cmdline are separated by null characters; c_str() makes the view stop at the
  // first, leaving only the program's own name.
  if (!command_line.empty() && command_line[0] != '\0')
    return AfterLastSlash(command_line.c_str());
  // Last resort, for instance for kernel threads, whose command line is empty. The kernel cuts
  // this name to 15 characters.
  std::string comm = ReadProcFile(process_id, "comm");
  if (!comm.empty() && comm.back() == '\n')
    comm.pop_back();
  return comm;
}

UniqueHandle OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return UniqueHandle(syscall(SYS_pidfd_open, pid, 0));
#else
  // Callers read ENOSYS as "use the process number instead" and any other error as a failure to
  // open this process.
  errno = ENOSYS;
  return UniqueHandle();
#endif
}

// ESRCH counts as success, because a process that is already gone needs no signal. A pidfd keeps
// meaning the same process even after its number is given to another.
bool SendSignal(const UniqueHandle& pidfd, uint32_t process_id, int signal_number) {
#ifdef SYS_pidfd_send_signal
  if (pidfd.IsValid()) {
    return syscall(SYS_pidfd_send_signal, posix::Fd(pidfd), signal_number, nullptr, 0) == 0 ||
           errno == ESRCH;
  }
#endif
  return kill(static_cast<pid_t>(process_id), signal_number) == 0 || errno == ESRCH;
}

// True when the pidfd became readable (the process ended) within the time-out.
bool PollPidfd(int pidfd, uint32_t timeout_ms) {
  const bool forever = timeout_ms == kWaitForever;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int slice = -1;
    if (!forever) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // An overdue deadline becomes 0, not a negative number, which poll would take as no limit. A
      // time-out of 0 therefore still looks once. After EINTR the remaining time is worked out
      // afresh, so signals do not lengthen the wait.
      slice = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    }
    pollfd entry{pidfd, POLLIN, 0};
    const int result = poll(&entry, 1, slice);
    if (result > 0)
      return true;
    if (result == 0 || errno != EINTR)
      return false;
  }
}

// Kernels without pidfds: the process's state, asked every few milliseconds.
bool PollState(uint32_t process_id, uint32_t timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The state is asked before the clock, so a time-out of 0 still notices a process that has
  // already ended.
  while (!HasEnded(process_id)) {
    if (timeout_ms != kWaitForever && std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

}  // namespace

uint32_t CurrentProcessId() {
  return static_cast<uint32_t>(getpid());
}

// Compares device and inode rather than names, so another spelling of the path or a link to the
// file still matches, while a new file put at the same path does not. Any failed lookup gives
// false.
bool RunsFileAsThisUser(uint32_t process_id, const std::string& executable_path) {
  const std::string folder = "/proc/" + std::to_string(process_id);
  struct stat process {};
  struct stat image {};
  struct stat file {};
  // The folder belongs to the process's effective user; the link resolves to the running file.
  return ::stat(folder.c_str(), &process) == 0 && process.st_uid == ::geteuid() &&
         ::stat((folder + "/exe").c_str(), &image) == 0 &&
         ::stat(posix::SystemPath(executable_path).c_str(), &file) == 0 &&
         image.st_dev == file.st_dev && image.st_ino == file.st_ino;
}

struct ProcessLister::EntryPoints {};

ProcessLister::ProcessLister(ProcessListing) {}

ProcessLister::~ProcessLister() = default;

// A visitor stops the listing by returning true. The result is false only when /proc cannot be
// opened, not when the visitor stopped early.
bool ProcessLister::ForEachProcess(const std::function<bool(const ProcessEntry&)>& visit) const {
  const posix::UniqueFolder proc(opendir("/proc"));
  if (proc == nullptr)
    return false;
  while (const dirent* entry = readdir(proc.get())) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(entry->d_name, &end, 10);
    // Keeps only names that are numbers throughout: "self" has no leading digits, and something
    // like "12x" leaves a rest at `end`.
    if (end == entry->d_name || *end != '\0' || number == 0 || number > UINT32_MAX)
      continue;
    const auto process_id = static_cast<uint32_t>(number);
    // An ended child of some process waits as a zombie until it is reaped: it runs no more.
    if (HasEnded(process_id))
      continue;
    if (visit(ProcessEntry{process_id, ExecutableName(process_id)}))
      break;
  }
  return true;
}

ProcessHandle ProcessHandle::Open(uint32_t process_id) {
  ProcessHandle process;
  const auto pid = static_cast<pid_t>(process_id);
  // Signal 0 asks whether this process may signal that one, as ending it will need.
  if (process_id == 0 || kill(pid, 0) != 0 || HasEnded(process_id))
    return process;
  UniqueHandle pidfd = OpenPidfd(pid);
  // Only a missing system call allows going on without a pidfd; other errors, such as the process
  // having ended since the check, leave the handle unopened.
  if (!pidfd.IsValid() && errno != ENOSYS)
    return process;
  process.handle_ = std::move(pidfd);
  process.process_id_ = process_id;
  process.open_ = true;
  return process;
}

bool ProcessHandle::IsOpen() const {
  return open_.Get();
}

WaitOutcome ProcessHandle::Wait(uint32_t timeout_ms) {
  if (!open_.Get())
    return WaitOutcome::kFailed;
  const bool ended = handle_.IsValid() ? PollPidfd(posix::Fd(handle_), timeout_ms)
                                       : PollState(process_id_.Get(), timeout_ms);
  if (!ended)
    return WaitOutcome::kTimedOut;
  // An ended child stays a zombie until waitpid collects it. A result of 0 keeps the duty for a
  // later call; a negative one drops it, as there is no child left to collect.
  if (reaping_.Holds()) {
    int status = 0;
    pid_t reaped = 0;
    do {
      reaped = waitpid(static_cast<pid_t>(process_id_.Get()), &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != 0)
      reaping_.Done();
  }
  return WaitOutcome::kEnded;
}

void ProcessHandle::RequestClose() const {
  if (open_.Get())
    SendSignal(handle_, process_id_.Get(), SIGTERM);
}

// True means the signal was sent or the process was already gone; Wait tells when it has really
// ended.
bool ProcessHandle::Terminate() const {
  return open_.Get() && SendSignal(handle_, process_id_.Get(), SIGKILL);
}

void ProcessHandle::WaitForInputIdle(uint32_t) const {}

// The number stays in process_id_, but with open_ false neither Wait nor the signalling methods
// use it.
void ProcessHandle::Close() {
  handle_.Reset();
  open_ = false;
  reaping_ = ChildReaping();
}

// Tries once without blocking, and only a child that still runs gets a thread that waits for its
// end. The thread holds nothing but a copy of the number, so it may outlive this object.
void ChildReaping::HandOver() noexcept {
  const auto pid = static_cast<pid_t>(Release());
  if (pid == 0)
    return;
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = waitpid(pid, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped != 0)
    return;
  // Starting a thread can throw, and an exception leaving a noexcept function would end the whole
  // program.
  try {
    std::thread([pid] {
      int ended = 0;
      while (waitpid(pid, &ended, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child waits to be reaped until this process ends.
  }
}

// Linux shows no error box and has no show command.
ShellStartResult ShellStart(const std::string& path, const std::string& parameters,
                            int32_t /*show_command*/, StartErrorUi /*error_ui*/) {
  std::string program = posix::SystemPath(path);
  std::vector<std::string> arguments = SplitCommandLine(parameters);
  // argv points into `program` and `arguments`, so neither may change before posix_spawn returns.
  // Two extra places hold the program name and the closing null: two arguments make four entries.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(program.data());
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The started program keeps only the standard streams, as a program the shell starts.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  ShellStartResult result;
  pid_t pid = 0;
  // Unlike posix_spawnp this does not search PATH, and it returns the error number instead of
  // setting errno.
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    result.error = static_cast<uint32_t>(error);
    return result;
  }
  result.accepted = true;
  result.process.handle_ = OpenPidfd(pid);
  // errno is still the one OpenPidfd left, so no other system call may come between. If the pidfd
  // failed for another reason, the start still counts as accepted, but the handle is not open.
  result.process.open_ = result.process.handle_.IsValid() || errno == ENOSYS;
  result.process.process_id_ = static_cast<uint32_t>(pid);
  // Set even when the handle is not open, since the child has to be reaped either way.
  result.process.reaping_ = ChildReaping(static_cast<uint32_t>(pid));
  return result;
}

}  // namespace platform
