#include "platform/named_pipe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/posix/runtime_folder.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// "\\.\pipe\NAME" -> NAME; the socket carries the pipe's last name.
std::string PipeSocketName(const std::string& pipe_name) {
  const size_t separator = pipe_name.find_last_of("\\/");
  return separator == std::string::npos ? pipe_name : pipe_name.substr(separator + 1);
}

enum class ConnectOutcome { kConnected, kBusy, kAbsent };

ConnectOutcome TryConnect(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof(address.sun_path))
    return ConnectOutcome::kAbsent;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const UniqueHandle fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.IsValid())
    return ConnectOutcome::kAbsent;
  const int result =
      ::connect(posix::Fd(fd), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  const int error = errno;
  if (result == 0)
    return ConnectOutcome::kConnected;
  // A socket file nobody listens on, or a full backlog, may still come to life.
  return error == ECONNREFUSED || error == EAGAIN || error == EINTR ? ConnectOutcome::kBusy
                                                                    : ConnectOutcome::kAbsent;
}

}  // namespace

bool WaitForPipe(const std::string& pipe_name, uint32_t timeout_ms) {
  const std::string socket_path = posix::RuntimeFilePath(PipeSocketName(pipe_name));
  if (socket_path.empty())
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Like WaitNamedPipeW, a pipe that does not exist at all is not waited for.
    switch (TryConnect(socket_path)) {
      case ConnectOutcome::kConnected:
        return true;
      case ConnectOutcome::kAbsent:
        return false;
      case ConnectOutcome::kBusy:
        break;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace platform
