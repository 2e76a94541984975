#include "platform/posix/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/posix/unique_fd.h"

namespace platform::posix {
namespace {

// Reads `fd` until the writer closes it or the deadline passes; false on the deadline.
bool ReadUntilClosed(int fd, std::string& output, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return true;
    output.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace

ProgramRun RunProgram(std::string program, std::vector<std::string> arguments,
                      std::chrono::milliseconds limit) {
  ProgramRun result;
  std::vector<char*> argv = {program.data()};
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  const UniqueHandle out_read(out[0]);
  UniqueHandle out_write(out[1]);
  // The error output is read once the program has ended: a writer that fills the pipe gets
  // EAGAIN rather than waiting for a reader.
  if (pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0) {
    result.error = errno;
    return result;
  }
  const UniqueHandle err_read(err[0]);
  UniqueHandle err_write(err[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  out_write.Reset();
  err_write.Reset();
  if (error != 0) {
    result.error = error;
    return result;
  }
  const bool closed = ReadUntilClosed(Fd(out_read), result.output, limit);
  if (!closed)
    kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(Fd(err_read), buffer, sizeof(buffer))) > 0)
    result.errors.append(buffer, static_cast<size_t>(count));
  if (!closed) {
    result.error = ETIMEDOUT;
    return result;
  }
  result.ran = true;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace platform::posix
