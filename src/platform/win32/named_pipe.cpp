#include "platform/named_pipe.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win32/account.h"
#include "platform/win32/handle.h"
#include "platform/win32/security_descriptor.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr DWORD kMaxInstances = PIPE_UNLIMITED_INSTANCES;
constexpr DWORD kOutputBufferSize = 1024;
constexpr DWORD kInputBufferSize = 8192;
constexpr DWORD kDefaultTimeoutMs = 1000;
constexpr int kBusyAttempts = 3;
constexpr DWORD kBusyWaitMs = 1000;

// Network logons are refused; local users may read and write (FILE_GENERIC_READ and
// FILE_WRITE_DATA, not FILE_CREATE_PIPE_INSTANCE, so that no one else can add instances of the
// name); SYSTEM and administrators have everything.
constexpr wchar_t kPipeSecurity[] = L"D:P(D;;GA;;;NU)(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x0012008B;;;AU)";
// What a client asks for: what the descriptor gives local users.
constexpr DWORD kClientAccess = GENERIC_READ | FILE_WRITE_DATA;

// The path keeps its spelling for display, and the key is an upper-case copy for comparing without
// regard to case: C:\App\a.exe gives C:\APP\A.EXE. The path must be converted before the buffer is
// changed in place.
std::optional<ExecutableIdentity> IdentityOfPath(std::wstring path) {
  if (path.empty())
    return std::nullopt;
  ExecutableIdentity identity;
  identity.path = win32::FromWide(path);
  CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
  identity.key = win32::FromWide(path);
  return identity;
}

std::wstring ImagePathOf(HANDLE process) {
  std::vector<wchar_t> buffer(32768);
  // Goes in as the buffer's capacity and comes back as the path's length without the terminator. A
  // failed query gives an empty path, which IdentityOfPath turns into no identity.
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
    return {};
  return std::wstring(buffer.data(), size);
}

std::optional<ExecutableIdentity> IdentityOfProcess(DWORD process_id,
                                                    const FILETIME* started_before) {
  const UniqueHandle process =
      win32::OwnHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process.IsValid())
    return std::nullopt;
  if (started_before != nullptr) {
    // A parent that ended long ago may have left its number to another process.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(win32::AsHandle(process), &created, &exited, &kernel, &user) ||
        CompareFileTime(&created, started_before) > 0) {
      return std::nullopt;
    }
  }
  std::optional<ExecutableIdentity> identity =
      IdentityOfPath(ImagePathOf(win32::AsHandle(process)));
  if (identity)
    identity->process_id = process_id;
  return identity;
}

// Waits for an overlapped call on `handle` that returned `started`; the bytes it moved.
bool Complete(HANDLE handle, OVERLAPPED& overlapped, BOOL started, DWORD& moved) {
  // An overlapped call that returns false with ERROR_IO_PENDING is under way, not failed. Pending
  // and finished calls both go on to GetOverlappedResult, which waits and gives the byte count.
  if (!started && GetLastError() != ERROR_IO_PENDING)
    return false;
  return GetOverlappedResult(handle, &overlapped, &moved, TRUE) != FALSE;
}

}  // namespace

size_t PipeSendAheadBytes() {
  return kInputBufferSize;
}

size_t PipeMessageBytes() {
  return kInputBufferSize;
}

bool WaitForPipe(const std::string& pipe_name, uint32_t timeout_ms) {
  // Waits for a free instance, not for a server to appear: with no instance of the name it fails
  // at once. A timeout of 0 means the default set by the server, here kDefaultTimeoutMs.
  return WaitNamedPipeW(win32::ToWide(pipe_name).c_str(), timeout_ms) != FALSE;
}

std::optional<ExecutableIdentity> OwnExecutable() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A length equal to the buffer size means that the path was cut off.
  if (length == 0 || length >= buffer.size())
    return std::nullopt;
  return IdentityOfPath(std::wstring(buffer.data(), length));
}

// Finds this process in a snapshot to get its parent's number, then passes its own start time on,
// so that a reused number is not taken for the parent.
std::optional<ExecutableIdentity> ParentExecutable() {
  const UniqueHandle snapshot = win32::OwnHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid())
    return std::nullopt;
  const DWORD own_id = GetCurrentProcessId();
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  DWORD parent_id = 0;
  for (BOOL more = Process32FirstW(win32::AsHandle(snapshot), &entry); more;
       more = Process32NextW(win32::AsHandle(snapshot), &entry)) {
    if (entry.th32ProcessID == own_id) {
      parent_id = entry.th32ParentProcessID;
      break;
    }
  }
  FILETIME own_start{}, exited{}, kernel{}, user{};
  if (parent_id == 0 || !GetProcessTimes(GetCurrentProcess(), &own_start, &exited, &kernel, &user))
    return std::nullopt;
  return IdentityOfProcess(parent_id, &own_start);
}

// Tries again only when an instance became free and another client took it first. A wait that
// fails or any error but busy ends the loop, and the caller learns of failure from IsOpen.
PipeConnection PipeConnection::Connect(const std::string& pipe_name) {
  PipeConnection connection;
  const std::wstring name = win32::ToWide(pipe_name);
  for (int attempt = 0; attempt < kBusyAttempts; ++attempt) {
    // Identification only: the server may learn who we are, but not act as us.
    connection.handle_ = win32::OwnHandle(CreateFileW(
        name.c_str(), kClientAccess, 0, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (connection.handle_.IsValid() || GetLastError() != ERROR_PIPE_BUSY)
      break;
    // Every instance is taken until the server makes the next one.
    if (!WaitNamedPipeW(name.c_str(), kBusyWaitMs))
      break;
  }
  return connection;
}

bool PipeConnection::IsOpen() const {
  return handle_.IsValid();
}

std::optional<size_t> PipeConnection::ReadSome(void* buffer, size_t count) {
  if (!IsOpen())
    return std::nullopt;
  // Answered before any call, since a read of zero bytes further down would count as the end of
  // the stream.
  if (count == 0)
    return 0;
  const HANDLE handle = win32::AsHandle(handle_);
  // Capped at 1 GiB so that the count fits a DWORD; 4 GiB would otherwise be cast to 0. A larger
  // request is just served in part.
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(count, 1u << 30));
  DWORD read = 0;
  bool done = false;
  if (server_end_.Get()) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = win32::AsHandle(io_event_);
    done = Complete(handle, overlapped, ::ReadFile(handle, buffer, wanted, nullptr, &overlapped),
                    read);
  } else {
    done = ::ReadFile(handle, buffer, wanted, &read, nullptr) != FALSE;
  }
  // Nothing read is the end of the other side's writes.
  if (!done || read == 0)
    return std::nullopt;
  return read;
}

// Pipe reads may return less than asked, so it loops: 10 bytes may come as 4 and then 6. On
// failure the buffer can hold the first bytes, and how many is not reported. A count of 0 succeeds
// without a read.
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

bool PipeConnection::Write(std::span<const ByteSpan> parts) {
  if (!IsOpen())
    return false;
  const HANDLE handle = win32::AsHandle(handle_);
  for (const ByteSpan part : parts) {
    size_t done = 0;
    while (done < part.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min<size_t>(part.size() - done, 1u << 30));
      DWORD written = 0;
      bool ok = false;
      if (server_end_.Get()) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = win32::AsHandle(io_event_);
        ok = Complete(handle, overlapped,
                      ::WriteFile(handle, part.data() + done, wanted, nullptr, &overlapped),
                      written);
      } else {
        ok = ::WriteFile(handle, part.data() + done, wanted, &written, nullptr) != FALSE;
      }
      if (!ok || written == 0)
        return false;
      done += written;
    }
  }
  return true;
}

bool PipeConnection::InputWaiting() {
  return false;
}

bool PipeConnection::WriteEach(std::span<const ByteSpan> pieces) {
  for (const ByteSpan piece : pieces) {
    if (!Write({piece}))
      return false;
  }
  return IsOpen();
}

bool PipeConnection::Flush() {
  return IsOpen() && FlushFileBuffers(win32::AsHandle(handle_)) != FALSE;
}

// On the server end the flush waits until the client has read everything, because disconnecting
// throws away what is still unread. The client end just closes its handle. A second call does
// nothing.
void PipeConnection::Close() {
  if (IsOpen() && server_end_.Get()) {
    (void)FlushFileBuffers(win32::AsHandle(handle_));
    DisconnectNamedPipe(win32::AsHandle(handle_));
  }
  handle_.Reset();
  io_event_.Reset();
}

std::optional<ExecutableIdentity> PipeConnection::PeerExecutable() const {
  ULONG process_id = 0;
  // The system reports the client of the pipe, so this names the other side only when called on
  // the server end.
  if (!IsOpen() || !GetNamedPipeClientProcessId(win32::AsHandle(handle_), &process_id) ||
      process_id == 0) {
    return std::nullopt;
  }
  return IdentityOfProcess(process_id, nullptr);
}

std::optional<PeerProcess> PipeConnection::PeerProcessInfo() const {
  ULONG process_id = 0;
  if (!IsOpen() || !GetNamedPipeClientProcessId(win32::AsHandle(handle_), &process_id) ||
      process_id == 0) {
    return std::nullopt;
  }
  PeerProcess peer;
  peer.process_id = process_id;
  const UniqueHandle process =
      win32::OwnHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  HANDLE token = nullptr;
  if (process.IsValid() && OpenProcessToken(win32::AsHandle(process), TOKEN_QUERY, &token)) {
    const UniqueHandle owned_token = win32::OwnHandle(token);
    std::vector<BYTE> sid = win32::TokenUserSid(token);
    if (!sid.empty())
      peer.user = win32::AccountName(sid.data());
  }
  return peer;
}

PipeServer::PipeServer(std::string pipe_name) : pipe_name_(std::move(pipe_name)) {}

PipeServer::~PipeServer() = default;

namespace {

// Whether some server has instances of the pipe already.
bool PipeExists(const std::wstring& name) {
  // Waits 1 ms, as 0 would mean the default timeout of the pipe. A timeout still proves that the
  // pipe exists with its instances busy; only ERROR_FILE_NOT_FOUND counts as absent.
  if (WaitNamedPipeW(name.c_str(), 1))
    return true;
  return GetLastError() != ERROR_FILE_NOT_FOUND;
}

}  // namespace

// Makes one instance and blocks without a time limit until a client connects or stop is set. Each
// call serves one client, so the server calls it again for the next.
PipeAccept PipeServer::Accept(const NamedEvent& stop) {
  PipeAccept result;
  const std::wstring name = win32::ToWide(pipe_name_);
  // FILE_FLAG_FIRST_PIPE_INSTANCE refuses a name another server holds; Wine does not, so that
  // is asked first.
  if (first_instance_ && PipeExists(name)) {
    result.outcome = PipeAcceptOutcome::kCreateFailed;
    result.error = ERROR_ACCESS_DENIED;
    return result;
  }
  win32::SecurityDescriptor security(kPipeSecurity);
  UniqueHandle connected_event = win32::OwnHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!security.IsValid() || !connected_event.IsValid()) {
    result.outcome = PipeAcceptOutcome::kCreateFailed;
    result.error = GetLastError();
    return result;
  }
  const DWORD open_mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED |
                          (first_instance_ ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  UniqueHandle pipe = win32::OwnHandle(CreateNamedPipeW(
      name.c_str(), open_mode,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, kMaxInstances,
      kOutputBufferSize, kInputBufferSize, kDefaultTimeoutMs, security.Attributes()));
  if (!pipe.IsValid()) {
    result.outcome = PipeAcceptOutcome::kCreateFailed;
    result.error = GetLastError();
    return result;
  }
  // Cleared only once an instance exists, so a failed first attempt is checked as a first one
  // again, and later calls may add instances to our own name.
  first_instance_ = false;

  OVERLAPPED overlapped{};
  overlapped.hEvent = win32::AsHandle(connected_event);
  bool connected = ConnectNamedPipe(win32::AsHandle(pipe), &overlapped) != FALSE;
  const DWORD connect_error = GetLastError();
  // A client that came between making the instance and the connect is already there.
  if (!connected && connect_error == ERROR_PIPE_CONNECTED)
    connected = true;
  if (!connected && connect_error != ERROR_IO_PENDING) {
    result.outcome = PipeAcceptOutcome::kConnectFailed;
    result.error = connect_error;
    return result;
  }
  if (!connected) {
    // The connect event stands first, so a client wins if both are signalled. Without an open stop
    // event the count of 1 leaves the second slot out.
    const HANDLE waits[2] = {win32::AsHandle(connected_event), win32::AsHandle(stop.handle_)};
    const DWORD count = stop.IsOpen() ? 2 : 1;
    const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0) {
      // The cancelled connect still uses the local OVERLAPPED and event, so the next call waits
      // until the system has let go of them.
      CancelIoEx(win32::AsHandle(pipe), &overlapped);
      DWORD ignored = 0;
      (void)GetOverlappedResult(win32::AsHandle(pipe), &overlapped, &ignored, TRUE);
      result.outcome =
          woken == WAIT_OBJECT_0 + 1 ? PipeAcceptOutcome::kStopped : PipeAcceptOutcome::kWaitFailed;
      result.error = woken == WAIT_OBJECT_0 + 1 ? 0 : GetLastError();
      return result;
    }
    DWORD ignored = 0;
    if (!GetOverlappedResult(win32::AsHandle(pipe), &overlapped, &ignored, FALSE)) {
      result.outcome = PipeAcceptOutcome::kConnectFailed;
      result.error = GetLastError();
      return result;
    }
  }
  // The event goes on to serve the connection's reads and writes and must not start out signalled
  // by the connect.
  ResetEvent(win32::AsHandle(connected_event));
  result.outcome = PipeAcceptOutcome::kConnected;
  result.connection.handle_ = std::move(pipe);
  result.connection.io_event_ = std::move(connected_event);
  result.connection.server_end_ = true;
  return result;
}

}  // namespace platform
