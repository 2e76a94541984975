#include "platform/named_pipe.h"

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/service_folder.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// Eight write requests of 8 KiB with their codes and file numbers (65,600 bytes), or eight
// read replies, with room to spare; a longer message is no message of ours. Well inside the
// default send buffer (208 KiB), which a message must fit.
constexpr size_t kMessageLimit = size_t{65} * 1024;
constexpr int kBacklog = 64;
// How many messages one receive takes in (a client has at most 4 large ones on their way), and
// one send sends.
constexpr size_t kMessagesReceivedAtOnce = 8;
constexpr size_t kMessagesSentAtOnce = 16;
// The most parts one message is gathered from.
constexpr size_t kMaxParts = 64;
// The server here does not wait for its replies to be read (Flush does nothing), so a client
// that writes ahead can at most wait for room in the socket (the default send buffer takes 3
// messages of 64 KiB): no limit is needed for that, this one only keeps the writing ahead within
// reason.
constexpr size_t kSendAheadBytes = size_t{256} * 1024;

// "\\.\pipe\NAME" -> NAME; the socket carries the pipe's last name.
std::string PipeSocketName(const std::string& pipe_name) {
  // A name without a separator is used whole, and one that ends in a separator gives an empty
  // string.
  const size_t separator = pipe_name.find_last_of("\\/");
  return separator == std::string::npos ? pipe_name : pipe_name.substr(separator + 1);
}

std::string SocketPath(const std::string& pipe_name) {
  return posix::ServiceFilePath(PipeSocketName(pipe_name));
}

// Fails when the path and its ending zero do not fit: sun_path holds 108 bytes on Linux, so 107
// characters still pass.
bool AddressOf(const std::string& socket_path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (socket_path.size() >= sizeof(address.sun_path))
    return false;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  return true;
}

enum class ConnectOutcome { kConnected, kBusy, kAbsent };

// Makes one attempt on a fresh socket. With a null `connected` that socket closes on return, so
// the call only tests whether a server listens.
ConnectOutcome TryConnect(const std::string& socket_path, UniqueHandle* connected) {
  sockaddr_un address{};
  if (!AddressOf(socket_path, address))
    return ConnectOutcome::kAbsent;
  UniqueHandle fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.IsValid())
    return ConnectOutcome::kAbsent;
  const int result =
      ::connect(posix::Fd(fd), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  const int error = errno;
  if (result == 0) {
    if (connected != nullptr)
      *connected = std::move(fd);
    return ConnectOutcome::kConnected;
  }
  // A socket file nobody listens on, or a full backlog, may still come to life.
  return error == ECONNREFUSED || error == EAGAIN || error == EINTR ? ConnectOutcome::kBusy
                                                                    : ConnectOutcome::kAbsent;
}

// stat follows the link to the running file, so device 2049 and inode 131 give the key "2049:131".
// The path is extra: if readlink fails it stays empty and the identity still counts.
std::optional<ExecutableIdentity> IdentityOf(const std::string& proc_exe) {
  struct stat info {};
  if (::stat(proc_exe.c_str(), &info) != 0)
    return std::nullopt;
  ExecutableIdentity identity;
  identity.key = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  char target[4096];
  // readlink writes no ending zero, so the returned length alone marks where the path ends.
  const ssize_t length = ::readlink(proc_exe.c_str(), target, sizeof(target) - 1);
  if (length > 0)
    identity.path.assign(target, static_cast<size_t>(length));
  return identity;
}

std::optional<ExecutableIdentity> IdentityOfProcess(pid_t pid) {
  std::optional<ExecutableIdentity> identity = IdentityOf("/proc/" + std::to_string(pid) + "/exe");
  if (identity)
    identity->process_id = static_cast<uint32_t>(pid);
  return identity;
}

}  // namespace

size_t PipeSendAheadBytes() {
  return kSendAheadBytes;
}

size_t PipeMessageBytes() {
  return kMessageLimit;
}

// Repeats a test connection every 20 ms while the socket is busy. The deadline is checked after an
// attempt, so a time-out of 0 still tries once. The test connection is not kept: after true, the
// caller still has to call Connect, which can fail.
bool WaitForPipe(const std::string& pipe_name, uint32_t timeout_ms) {
  if (!posix::IsTrustedServiceFolder())
    return false;
  const std::string socket_path = SocketPath(pipe_name);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Like WaitNamedPipeW, a pipe that does not exist at all is not waited for.
    switch (TryConnect(socket_path, nullptr)) {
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

std::optional<ExecutableIdentity> OwnExecutable() {
  return IdentityOf("/proc/self/exe");
}

std::optional<ExecutableIdentity> ParentExecutable() {
  return IdentityOfProcess(::getppid());
}

// Reports failure only through IsOpen(): the handle stays empty unless the connection was made.
PipeConnection PipeConnection::Connect(const std::string& pipe_name) {
  PipeConnection connection;
  if (posix::IsTrustedServiceFolder())
    (void)TryConnect(SocketPath(pipe_name), &connection.handle_);
  return connection;
}

bool PipeConnection::IsOpen() const {
  return handle_.IsValid();
}

bool PipeConnection::TakeMessages(bool wait) {
  message_.resize(kMessagesReceivedAtOnce * kMessageLimit);
  message_sizes_.resize(kMessagesReceivedAtOnce);
  mmsghdr headers[kMessagesReceivedAtOnce] = {};
  iovec vectors[kMessagesReceivedAtOnce];
  for (size_t slot = 0; slot < kMessagesReceivedAtOnce; ++slot) {
    vectors[slot] = {message_.data() + slot * kMessageLimit, kMessageLimit};
    headers[slot].msg_hdr.msg_iov = &vectors[slot];
    headers[slot].msg_hdr.msg_iovlen = 1;
  }
  int received = 0;
  do {
    received = ::recvmmsg(posix::Fd(handle_), headers, kMessagesReceivedAtOnce,
                          wait ? MSG_WAITFORONE : MSG_DONTWAIT, nullptr);
  } while (received < 0 && errno == EINTR);
  message_count_ = 0;
  message_index_ = 0;
  message_read_ = 0;
  if (received < 0 && !wait && (errno == EAGAIN || errno == EWOULDBLOCK))
    return false;
  // Nothing (the other end has gone) or more than any message of ours ends the input there.
  input_ended_ = received <= 0;
  for (int slot = 0; slot < received; ++slot) {
    const mmsghdr& header = headers[slot];
    if (header.msg_len == 0 || (header.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
      input_ended_ = true;
      break;
    }
    message_sizes_[static_cast<size_t>(slot)] = header.msg_len;
    message_count_ = message_count_.Get() + 1;
  }
  return true;
}

bool PipeConnection::InputWaiting() {
  if (!IsOpen())
    return false;
  if (input_ended_.Get() || message_index_.Get() + 1 < message_count_.Get() ||
      (message_index_.Get() < message_count_.Get() &&
       message_read_.Get() < message_sizes_[message_index_.Get()])) {
    return true;
  }
  return TakeMessages(false);
}

std::optional<size_t> PipeConnection::ReadSome(void* buffer, size_t count) {
  if (!IsOpen())
    return std::nullopt;
  if (count == 0)
    return 0;
  for (;;) {
    if (message_index_.Get() < message_count_.Get()) {
      if (message_read_.Get() < message_sizes_[message_index_.Get()])
        break;
      message_index_ = message_index_.Get() + 1;
      message_read_ = 0;
      continue;
    }
    if (input_ended_.Get())
      return std::nullopt;
    (void)TakeMessages(true);
  }
  const size_t index = message_index_.Get();
  const size_t taken = std::min(count, message_sizes_[index] - message_read_.Get());
  std::memcpy(buffer, message_.data() + index * kMessageLimit + message_read_.Get(), taken);
  message_read_ = message_read_.Get() + taken;
  return taken;
}

// May span several messages, and leaves the rest of the last one for the next read. On failure the
// bytes already copied are used up. ReadSome gives at least one byte for a count above 0, so the
// loop advances.
bool PipeConnection::ReadExact(void* buffer, size_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    const std::optional<size_t> read = ReadSome(bytes + done, count - done);
    if (!read)
      return false;
    done += *read;
  }
  return true;
}

namespace {

// Sends the messages, each gathered from its vectors, in order; false on any failure or a
// message sent short.
bool SendMessages(int fd, std::span<mmsghdr> headers) {
  size_t done = 0;
  while (done < headers.size()) {
    int sent = 0;
    do {
      // A peer that has gone must not end this process with SIGPIPE.
      sent = ::sendmmsg(fd, headers.data() + done, static_cast<unsigned int>(headers.size() - done),
                        MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent <= 0)
      return false;
    for (size_t slot = done; slot < done + static_cast<size_t>(sent); ++slot) {
      size_t length = 0;
      for (size_t part = 0; part < headers[slot].msg_hdr.msg_iovlen; ++part)
        length += headers[slot].msg_hdr.msg_iov[part].iov_len;
      if (headers[slot].msg_len != length)
        return false;
    }
    done += static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

bool PipeConnection::Write(std::span<const ByteSpan> parts) {
  if (!IsOpen())
    return false;
  iovec vectors[kMaxParts];
  size_t count = 0;
  size_t total = 0;
  for (const ByteSpan part : parts) {
    if (part.empty())
      continue;
    total += part.size();
    if (count == kMaxParts || total > kMessageLimit) {
      errno = EMSGSIZE;
      return false;
    }
    vectors[count++] = {const_cast<uint8_t*>(part.data()), part.size()};
  }
  if (total == 0)
    return true;
  mmsghdr header{};
  header.msg_hdr.msg_iov = vectors;
  header.msg_hdr.msg_iovlen = count;
  return SendMessages(posix::Fd(handle_), {&header, 1});
}

bool PipeConnection::WriteEach(std::span<const ByteSpan> pieces) {
  if (!IsOpen())
    return false;
  size_t next = 0;
  while (next < pieces.size()) {
    mmsghdr headers[kMessagesSentAtOnce] = {};
    iovec vectors[kMaxParts];
    size_t messages = 0;
    size_t used = 0;
    size_t size = kMessageLimit;  // of the message being filled; none is yet
    for (; next < pieces.size() && used < kMaxParts; ++next) {
      const ByteSpan piece = pieces[next];
      if (piece.empty())
        continue;
      if (piece.size() > kMessageLimit) {
        errno = EMSGSIZE;
        return false;
      }
      if (size + piece.size() > kMessageLimit) {
        if (messages == kMessagesSentAtOnce)
          break;
        headers[messages++].msg_hdr.msg_iov = vectors + used;
        size = 0;
      }
      vectors[used++] = {const_cast<uint8_t*>(piece.data()), piece.size()};
      headers[messages - 1].msg_hdr.msg_iovlen += 1;
      size += piece.size();
    }
    if (!SendMessages(posix::Fd(handle_), {headers, messages}))
      return false;
  }
  return true;
}

// Write keeps nothing back in this process, so there is nothing to push out.
bool PipeConnection::Flush() {
  return IsOpen();
}

void PipeConnection::Close() {
  handle_.Reset();
  message_.clear();
  message_sizes_.clear();
  message_count_ = 0;
  message_index_ = 0;
  message_read_ = 0;
  input_ended_ = false;
}

namespace {

// What the kernel recorded of the peer when it connected; none without a process.
std::optional<ucred> PeerCredentials(const UniqueHandle& handle) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (!handle.IsValid() ||
      ::getsockopt(posix::Fd(handle), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      credentials.pid <= 0) {
    return std::nullopt;
  }
  return credentials;
}

// getpwuid_r, since connections are served on threads of their own.
std::string UserName(uid_t user) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < size_t{1024} * 1024) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0'
             ? std::string(found->pw_name)
             : std::to_string(user);
}

}  // namespace

std::optional<ExecutableIdentity> PipeConnection::PeerExecutable() const {
  const std::optional<ucred> credentials = PeerCredentials(handle_);
  return credentials ? IdentityOfProcess(credentials->pid) : std::nullopt;
}

std::optional<PeerProcess> PipeConnection::PeerProcessInfo() const {
  const std::optional<ucred> found = PeerCredentials(handle_);
  if (!found)
    return std::nullopt;
  const ucred& credentials = *found;
  PeerProcess peer;
  peer.process_id = static_cast<uint32_t>(credentials.pid);
  peer.user_id = static_cast<uint32_t>(credentials.uid);
  peer.user = UserName(credentials.uid);
  return peer;
}

PipeServer::PipeServer(std::string pipe_name) : pipe_name_(std::move(pipe_name)) {}

// Removes the socket file only while it has the device and inode recorded when this server began
// to listen. A server that never listened touches nothing.
PipeServer::~PipeServer() {
  if (!listener_.IsValid())
    return;
  const std::string path = SocketPath(pipe_name_);
  struct stat info {};
  // Another server may have taken the name over since.
  if (::lstat(path.c_str(), &info) == 0 && info.st_dev == socket_device_ &&
      info.st_ino == socket_inode_) {
    ::unlink(path.c_str());
  }
}

namespace {

// The listening socket of `path` in the service's folder: a socket left by a server that ended
// is replaced; one that a server still listens on is not.
UniqueHandle Listen(const std::string& path, struct stat& made) {
  sockaddr_un address{};
  if (!posix::MakeServiceFolder() || !AddressOf(path, address))
    return UniqueHandle();
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0) {
    // A file that is no socket is left alone. A leftover socket must go before bind, which fails
    // on an existing path.
    if (!S_ISSOCK(old.st_mode) || TryConnect(path, nullptr) == ConnectOutcome::kConnected) {
      // Set by hand because Accept copies errno into its result.
      errno = EADDRINUSE;
      return UniqueHandle();
    }
    ::unlink(path.c_str());
  }
  UniqueHandle fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (!fd.IsValid() ||
      ::bind(posix::Fd(fd), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return UniqueHandle();
  }
  // Every local user may connect; the folder keeps anyone else from replacing the socket.
  if (::chmod(path.c_str(), 0666) != 0 || ::lstat(path.c_str(), &made) != 0 ||
      ::listen(posix::Fd(fd), kBacklog) != 0) {
    ::unlink(path.c_str());
    return UniqueHandle();
  }
  return fd;
}

// Empties the event's notifications; they only say that the file may have changed.
void Drain(int watch) {
  // Ends when read finds nothing or fails, so the descriptor has to be non-blocking; a blocking
  // one would wait here once emptied.
  char buffer[4096];
  while (::read(watch, buffer, sizeof(buffer)) > 0) {
  }
}

}  // namespace

// Waits without a time limit for one client or for `stop`. After kCreateFailed the listener is
// still empty, so another call tries to make it again.
PipeAccept PipeServer::Accept(const NamedEvent& stop) {
  PipeAccept result;
  if (!listener_.IsValid()) {
    struct stat made {};
    listener_ = Listen(SocketPath(pipe_name_), made);
    if (!listener_.IsValid()) {
      result.outcome = PipeAcceptOutcome::kCreateFailed;
      result.error = static_cast<uint32_t>(errno);
      return result;
    }
    socket_device_ = made.st_dev;
    socket_inode_ = made.st_ino;
  }
  for (;;) {
    // Asked before each wait, so a set event wins over a client already in the queue. The watch
    // only wakes the poll; this test decides.
    if (stop.IsSet()) {
      result.outcome = PipeAcceptOutcome::kStopped;
      return result;
    }
    pollfd waits[2] = {{posix::Fd(listener_), POLLIN, 0}, {posix::Fd(stop.watch_), POLLIN, 0}};
    const int ready = ::poll(waits, 2, -1);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0 || (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      result.outcome = PipeAcceptOutcome::kWaitFailed;
      // When poll itself succeeded but flagged the listener, errno says nothing about it, hence
      // EIO.
      result.error = static_cast<uint32_t>(ready < 0 ? errno : EIO);
      return result;
    }
    // Draining loses no stop request: IsSet is asked again in the next round or, if a client is
    // returned now, in the next Accept.
    if ((waits[1].revents & POLLIN) != 0)
      Drain(posix::Fd(stop.watch_));
    if ((waits[0].revents & POLLIN) == 0)
      continue;
    UniqueHandle client(::accept4(posix::Fd(listener_), nullptr, nullptr, SOCK_CLOEXEC));
    if (client.IsValid()) {
      result.outcome = PipeAcceptOutcome::kConnected;
      result.connection.handle_ = std::move(client);
      result.connection.server_end_ = true;
      return result;
    }
    // A client that gave up before it was taken is no failure of ours.
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
      result.outcome = PipeAcceptOutcome::kConnectFailed;
      result.error = static_cast<uint32_t>(errno);
      return result;
    }
  }
}

}  // namespace platform
