#pragma once

// The permission manager's pipe. Windows: a duplex byte-mode named pipe, "\\.\pipe\NAME",
// local clients only. Linux: a Unix domain socket of type SOCK_SEQPACKET named NAME in the
// permission manager's folder (service_folder.h); the socket keeps each write whole, and the
// connection reads messages into a buffer of its own (as many as have come, up to 8, in one
// system call), so that reads see one stream of bytes as on Windows.
//
// The server learns which executable the process at the other end runs, so that it can serve
// only the update client.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/named_event.h"
#include "platform/reset_on_move.h"
#include "platform/unique_handle.h"

namespace platform {

// Whether a server listens on the pipe within the time-out (WaitNamedPipeW). The pipe name is
// the Windows form, "\\.\pipe\NAME"; Linux looks for the socket NAME in the permission
// manager's folder and trusts it only there (see PipeConnection::Connect).
[[nodiscard]] bool WaitForPipe(const std::string& pipe_name, uint32_t timeout_ms);

// The executable file a process runs.
struct ExecutableIdentity {
  // Where it was started from, as the system names it.
  std::string path;
  // What makes two files the same: Windows: the full path in upper case; Linux: the device and
  // inode of the file the process maps, which a later rename or replacement does not change.
  std::string key;
  // The process it was learnt from, where it was (ParentExecutable, PeerExecutable); two
  // identities are the same file whatever their processes.
  std::optional<uint32_t> process_id;

  [[nodiscard]] bool operator==(const ExecutableIdentity& other) const { return key == other.key; }
};

// Of this process; none when the system does not say.
[[nodiscard]] std::optional<ExecutableIdentity> OwnExecutable();
// Of the process that started this one, while it runs; none when it has gone or may not be
// looked at.
[[nodiscard]] std::optional<ExecutableIdentity> ParentExecutable();

// The process at the other end of a connection and the account it runs as.
struct PeerProcess {
  uint32_t process_id = 0;
  // Linux: the uid.
  std::optional<uint32_t> user_id;
  // Linux: the user's name (getpwuid), or the uid in decimal when it has none. Windows: the
  // process token's user as "DOMAIN\name", or its SID ("S-1-5-...") when it has no name here;
  // empty when the process may not be looked at.
  std::string user;
};

using ByteSpan = std::span<const uint8_t>;

// How many bytes of requests a client may write ahead of the replies it has read. Windows: the
// input buffer of the server's instance (8192 bytes). A write that does not fit waits until the
// server reads, and the server flushes each reply, which waits until the client has read it: a
// client that wrote more before reading the replies would wait for a server that waits for it.
// Linux: 256 KiB; the server never waits for its replies to be read there.
[[nodiscard]] size_t PipeSendAheadBytes();

// The most bytes one Write may carry. Linux: the largest message a connection takes in whole
// (eight WRITE requests of 8 KiB with their codes and file numbers); the other end reads a
// message's bytes as a stream, so a write of several whole requests or replies costs one
// message instead of one each. Windows: the server's input buffer (8192 bytes); the pipe is a
// stream of bytes there anyway.
[[nodiscard]] size_t PipeMessageBytes();

// One connected end of the pipe. Move-only; closing disconnects.
class PipeConnection {
 public:
  PipeConnection() = default;

  // Connects as a client with read and write access. Windows waits for a free instance while
  // all are busy (up to three times 1 s). Linux refuses a socket whose folder is not one that
  // only root or this user may change, since whoever could put a socket there would hear every
  // request.
  [[nodiscard]] static PipeConnection Connect(const std::string& pipe_name);

  [[nodiscard]] bool IsOpen() const;
  // Exactly `count` bytes; false when the other end closed or failed first.
  [[nodiscard]] bool ReadExact(void* buffer, size_t count);
  // One read of at most `count` bytes: what one write of the other end brought, or what is left
  // of it. None when the other end closed or the read failed.
  [[nodiscard]] std::optional<size_t> ReadSome(void* buffer, size_t count);
  // Whether a read would find bytes, or the end, without waiting. Linux takes in the messages
  // that have come meanwhile (without waiting) when those it holds are read; Windows always
  // says no.
  [[nodiscard]] bool InputWaiting();
  // Writes the parts in order. Windows writes each part (the pipe is a stream of bytes either
  // way); Linux sends them as one message, one system call, and fails without sending when
  // they come to more than PipeMessageBytes or 64 parts.
  [[nodiscard]] bool Write(std::span<const ByteSpan> parts);
  [[nodiscard]] bool Write(std::initializer_list<ByteSpan> parts) {
    return Write(std::span<const ByteSpan>(parts.begin(), parts.size()));
  }
  // Writes each in order, whole, as a reader of the stream sees them written one by one.
  // Windows writes each; Linux puts as many whole ones as fit in a message (PipeMessageBytes)
  // and sends up to 16 messages a system call. False when one alone is larger than a message.
  [[nodiscard]] bool WriteEach(std::span<const ByteSpan> pieces);
  // Until the other end has read everything written (FlushFileBuffers); nothing on Linux,
  // whose sends are complete when they return.
  [[nodiscard]] bool Flush();
  // Disconnects (a server instance first has its buffers flushed).
  void Close();

  // The executable of the process at the other end, as the server sees it: the client's
  // process id from the pipe (GetNamedPipeClientProcessId), SO_PEERCRED on Linux.
  [[nodiscard]] std::optional<ExecutableIdentity> PeerExecutable() const;
  // Who is at the other end, for the service's log and its checks (from the same sources as
  // PeerExecutable; Linux takes the credentials the peer had when it connected). None when the
  // system does not say which process it is.
  [[nodiscard]] std::optional<PeerProcess> PeerProcessInfo() const;

 private:
  friend class PipeServer;

  UniqueHandle handle_;
  // Windows: the event of the overlapped calls a server instance needs.
  UniqueHandle io_event_;
  ResetOnMove<bool> server_end_;
  // Takes in the messages that have come, waiting for the first when `wait`; false when none
  // had come and nothing was waited for.
  bool TakeMessages(bool wait);

  // Linux: the messages last received, each in its slot of one buffer that keeps its size,
  // their lengths, the one being read, how much of it has been read, and whether the input
  // ended (the other end closed or failed, or sent what is no message of ours) after them.
  std::vector<uint8_t> message_;
  std::vector<size_t> message_sizes_;
  ResetOnMove<size_t> message_count_;
  ResetOnMove<size_t> message_index_;
  ResetOnMove<size_t> message_read_;
  ResetOnMove<bool> input_ended_;
};

enum class PipeAcceptOutcome {
  kConnected,
  kStopped,        // the stop event was set
  kCreateFailed,   // no instance of the pipe could be made
  kConnectFailed,  // the instance could not wait for a client
  kWaitFailed,
};

struct PipeAccept {
  PipeAcceptOutcome outcome = PipeAcceptOutcome::kWaitFailed;
  PipeConnection connection;
  uint32_t error = 0;
};

// The listening end of the pipe. Windows: a new instance per client (PIPE_ACCESS_DUPLEX with
// overlapped connects, byte mode, unlimited instances, output buffer 1024 and input buffer 8192
// bytes, PIPE_REJECT_REMOTE_CLIENTS, a security descriptor that lets local users read and
// write, denies network logons and leaves making instances to SYSTEM and administrators; the
// first with FILE_FLAG_FIRST_PIPE_INSTANCE, so that nobody can hold the name before us). Linux:
// one listening socket, mode 0666 in a folder only its owner may change.
class PipeServer {
 public:
  explicit PipeServer(std::string pipe_name);
  // Linux: removes the socket, when it is still the one made here.
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Waits, without a time-out, until a client connects (kConnected with its connection) or
  // `stop` is set. A client that connected before the wait began is served too.
  [[nodiscard]] PipeAccept Accept(const NamedEvent& stop);

 private:
  std::string pipe_name_;
  bool first_instance_ = true;
  // Linux: the listening socket, and the identity of its file.
  UniqueHandle listener_;
  uint64_t socket_device_ = 0;
  uint64_t socket_inode_ = 0;
};

}  // namespace platform
