#include "permission_manager/piped_file_management.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/file_system.h"

namespace PermissionManager {
namespace {

constexpr int kGreetingAttempts = 3;
// How many requests of one WriteFile or ReadFile may wait for their replies, as far as the
// pipe lets the requests go ahead (PipeSendAheadBytes): on Linux 31 writes of 8 KiB (nearly
// all of a 256 KiB batch, sent as four messages, so that the server finds them waiting and
// writes them together), on Windows, whose server waits for each reply to be read, one write
// at a time but 32 reads, whose requests are small. The 32 replies on their way never fill the
// pipe the other way while the client still writes: 32 replies to writes take 128 bytes, and
// the client writes only small requests while replies to reads come.
constexpr uint32_t kRequestWindow = 32;

// Whether one more request of `request_size` bytes may follow `in_flight` unanswered ones.
bool MaySend(uint32_t in_flight, uint32_t window, size_t request_size) {
  return in_flight == 0 ||
         (in_flight < window && (in_flight + 1) * request_size <= platform::PipeSendAheadBytes());
}

// Whether one more request of `request_size` bytes fits in the write of `written` bytes that is
// being gathered: the server then takes several requests in with one read.
bool FitsInOneWrite(size_t written, size_t request_size) {
  return written + request_size <= platform::PipeMessageBytes();
}

// A READ request whole: its code and payload.
struct ReadRequest {
  uint32_t code;
  ReadPayload payload;
};
static_assert(sizeof(ReadRequest) == sizeof(uint32_t) + sizeof(ReadPayload));

platform::ByteSpan Bytes(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}

}  // namespace

// A server that does not greet correctly is dropped at once, so IsConnected tells right after
// construction whether the manager can be used.
PipedFileManagement::PipedFileManagement(const std::string& pipe_name)
    : pipe_name_(pipe_name), pipe_(platform::PipeConnection::Connect(pipe_name)) {
  if (pipe_.IsOpen() && !Greet())
    pipe_.Close();
}

// The pipe member is destroyed after this body, so the close request still has a connection to
// travel on.
PipedFileManagement::~PipedFileManagement() {
  CloseFile();
}

// Only a wrong answer is tried again; a failed write or read returns at once. The pipe is left
// open on failure, and both callers close it.
bool PipedFileManagement::Greet() {
  const auto code = static_cast<uint32_t>(PipeRequest::kGreeting);
  for (int attempt = 0; attempt < kGreetingAttempts; ++attempt) {
    char answer[kGreetingSize] = {};
    if (!pipe_.Write({Bytes(&code, sizeof(code)), Bytes(kGreeting.data(), kGreetingSize)}) ||
        !pipe_.ReadExact(answer, sizeof(answer))) {
      return false;
    }
    if (std::string_view(answer, sizeof(answer)) == kGreeting)
      return true;
  }
  return false;
}

bool PipedFileManagement::Send(PipeRequest code, const void* payload, size_t payload_size,
                               const void* data, size_t data_size) {
  const auto code_value = static_cast<uint32_t>(code);
  const std::array<platform::ByteSpan, 3> parts{
      Bytes(&code_value, sizeof(code_value)), Bytes(payload, payload_size), Bytes(data, data_size)};
  return SendParts(parts);
}

bool PipedFileManagement::Receive(void* reply, size_t reply_size) {
  if (pipe_.ReadExact(reply, reply_size))
    return true;
  // A half-read reply leaves the stream out of step: nothing more can be asked.
  pipe_.Close();
  return false;
}

bool PipedFileManagement::Exchange(PipeRequest code, const void* payload, size_t payload_size,
                                   const void* data, size_t data_size, void* reply,
                                   size_t reply_size) {
  return Send(code, payload, payload_size, data, data_size) && Receive(reply, reply_size);
}

bool PipedFileManagement::OpenFile(const std::string& path, uint32_t desired_access,
                                   uint32_t creation_disposition, uint32_t flags_and_attributes) {
  CloseFile();
  if (!FitsTextField(path, kPathUnits))
    return false;
  // File numbers are never reused on a connection and only the first fifty can be closed: a
  // manager that has opened that many starts a new connection.
  if (opened_count_ >= kMaxClosableFileNumber && pipe_.IsOpen()) {
    pipe_ = platform::PipeConnection::Connect(pipe_name_);
    opened_count_ = 0;
    if (pipe_.IsOpen() && !Greet())
      pipe_.Close();
  }
  OpenPayload payload{desired_access, creation_disposition, flags_and_attributes, {}};
  EncodeTextField(path, payload.path);
  uint32_t number = 0;
  // A failed open ends the connection on the server's side: no reply comes.
  if (!Exchange(PipeRequest::kOpen, payload, number) || number == 0)
    return false;
  ++opened_count_;
  file_number_ = number;
  read_window_ = 1;
  read_gap_ = false;
  return true;
}

bool PipedFileManagement::SendParts(std::span<const platform::ByteSpan> parts) {
  if (pipe_.Write(parts))
    return true;
  pipe_.Close();
  return false;
}

bool PipedFileManagement::WriteFile(const void* buffer, uint32_t count) {
  if (count == 0)
    return true;
  if (file_number_ == 0)
    return false;
  // Every WRITE of the call starts with the same code and file number.
  const std::array<uint32_t, 2> head{static_cast<uint32_t>(PipeRequest::kWrite), file_number_};
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  constexpr size_t kRequestSize = sizeof(head) + kMaxPipeData;
  // Only the last piece can be short, and no request follows it before its reply: the server
  // takes as a WRITE's data what one read brings, so the short piece also ends its write.
  uint32_t sent = 0;
  uint32_t in_flight = 0;
  bool all_written = true;
  std::array<platform::ByteSpan, size_t{2} * kRequestWindow> parts;
  while (in_flight > 0 || (all_written && sent < count)) {
    if (all_written && sent < count && MaySend(in_flight, kRequestWindow, kRequestSize)) {
      // As many requests as may go ahead, gathered into writes the server reads whole.
      size_t used = 0;
      do {
        const uint32_t piece = std::min(count - sent, kMaxPipeData);
        parts[used++] = Bytes(head.data(), sizeof(head));
        parts[used++] = Bytes(bytes + sent, piece);
        sent += piece;
        ++in_flight;
      } while (sent < count && MaySend(in_flight, kRequestWindow, kRequestSize) &&
               FitsInOneWrite(used / 2 * kRequestSize, kRequestSize));
      if (!SendParts({parts.data(), used}))
        return false;
      continue;
    }
    // The first piece that was not written decides; the pieces already on their way are
    // answered all the same, and their replies are read so that the next request starts clean.
    uint32_t written = 0;
    if (!Receive(&written, sizeof(written)))
      return false;
    --in_flight;
    all_written = all_written && written != 0;
  }
  return all_written;
}

uint32_t PipedFileManagement::ReadFile(void* buffer, uint32_t count) {
  if (count == 0 || file_number_ == 0 || read_gap_)
    return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  constexpr size_t kRequestSize = sizeof(ReadRequest);
  uint32_t asked = 0;     // what the requests sent so far cover
  uint32_t answered = 0;  // what the requests answered so far covered
  uint32_t in_flight = 0;
  uint32_t done = 0;
  bool at_end = false;
  std::array<ReadRequest, kRequestWindow> requests{};
  while (in_flight > 0 || (!at_end && asked < count)) {
    if (!at_end && asked < count && MaySend(in_flight, read_window_, kRequestSize)) {
      // The requests that may go ahead, one after the other in one write.
      size_t used = 0;
      do {
        const ReadPayload payload{file_number_, std::min(count - asked, kMaxPipeData)};
        requests[used++] = {static_cast<uint32_t>(PipeRequest::kRead), payload};
        asked += payload.count;
        ++in_flight;
      } while (asked < count && used < requests.size() &&
               MaySend(in_flight, read_window_, kRequestSize) &&
               FitsInOneWrite(used * kRequestSize, kRequestSize));
      const platform::ByteSpan part = Bytes(requests.data(), used * kRequestSize);
      if (!SendParts({&part, 1}))
        return done;
      continue;
    }
    const uint32_t wanted = std::min(count - answered, kMaxPipeData);
    answered += wanted;
    --in_flight;
    uint32_t piece = 0;
    // A server that sends more than was asked for is not ours: the caller's buffer would not
    // hold it.
    if (!Receive(&piece, sizeof(piece)) || piece > wanted) {
      pipe_.Close();
      return done;
    }
    if (at_end) {
      // Asked for beyond the end that an earlier reply showed: normally nothing comes. Bytes
      // that do come cannot be handed back, so from here on the file reads as ended.
      std::array<uint8_t, kMaxPipeData> unused{};
      if (!Receive(unused.data(), piece))
        return done;
      read_gap_ = read_gap_ || piece != 0;
      continue;
    }
    if (!Receive(bytes + done, piece))
      return done;
    done += piece;
    at_end = piece < wanted;
    // Ask ahead only while the file goes on: a small file costs one request, as before.
    read_window_ = at_end ? 1 : std::min(read_window_ * 2, kRequestWindow);
  }
  return done;
}

bool PipedFileManagement::CloseFile() {
  if (file_number_ == 0)
    return true;
  const FileNumberPayload payload{file_number_};
  // Cleared before the request, so the file counts as released even when the server refuses or the
  // pipe breaks, and the destructor does not ask a second time.
  file_number_ = 0;
  return Succeeds(PipeRequest::kClose, payload);
}

bool PipedFileManagement::PathRequest(PipeRequest code, const std::string& path) {
  if (!FitsTextField(path, kPathUnits))
    return false;
  PathPayload payload{};
  EncodeTextField(path, payload.path);
  return Succeeds(code, payload);
}

bool PipedFileManagement::TwoPathRequest(PipeRequest code, const std::string& source,
                                         const std::string& destination) {
  if (!FitsTextField(source, kPathUnits) || !FitsTextField(destination, kPathUnits))
    return false;
  // The braces also zero the reserved bytes, which nothing below fills.
  TwoPathPayload payload{};
  EncodeTextField(source, payload.source);
  EncodeTextField(destination, payload.destination);
  return Succeeds(code, payload);
}

bool PipedFileManagement::CreateDirectoryPath(const std::string& path) {
  return PathRequest(PipeRequest::kCreateDirectory, path);
}

bool PipedFileManagement::CopyFile(const std::string& source, const std::string& destination) {
  return TwoPathRequest(PipeRequest::kCopy, source, destination);
}

bool PipedFileManagement::MoveFile(const std::string& source, const std::string& destination) {
  return TwoPathRequest(PipeRequest::kMove, source, destination);
}

bool PipedFileManagement::DeleteFile(const std::string& path) {
  return PathRequest(PipeRequest::kDelete, path);
}

bool PipedFileManagement::DeleteDirectoryTree(const std::string& path) {
  return PathRequest(PipeRequest::kDeleteTree, path);
}

bool PipedFileManagement::RegisterServer(const std::string& library_path) {
  return PathRequest(PipeRequest::kRegisterServer, library_path);
}

// The reply is the attribute value itself, so a zero is handed on as a value and not taken for
// failure, as Succeeds would do.
uint32_t PipedFileManagement::GetFileAttributes(const std::string& path) {
  if (!FitsTextField(path, kPathUnits))
    return platform::kInvalidFileAttributes;
  PathPayload payload{};
  EncodeTextField(path, payload.path);
  uint32_t attributes = 0;
  return Exchange(PipeRequest::kGetAttributes, payload, attributes)
             ? attributes
             : platform::kInvalidFileAttributes;
}

bool PipedFileManagement::SetFileAttributes(const std::string& path, uint32_t attributes) {
  // A path of 130 to 259 units, which the other path requests accept, fails here. The server
  // applies only the low 8 bits of the attributes: 0x120 arrives as 0x20.
  if (!FitsTextField(path, kAttributesPathUnits))
    return false;
  SetAttributesPayload payload{{}, attributes};
  EncodeTextField(path, payload.path);
  return Succeeds(PipeRequest::kSetAttributes, payload);
}

void PipedFileManagement::SetFileTime(platform::FileTime creation, platform::FileTime last_access,
                                      platform::FileTime last_write) {
  if (file_number_ == 0)
    return;
  // The server looks at the low 8 bits of the number only. That is enough, as OpenFile changes
  // connection after 50 files.
  const FileTimePayload payload{creation, last_access, last_write, file_number_};
  // The reply is of no interest but must be read, or the next request would take it for its own.
  uint32_t ignored = 0;
  (void)Exchange(PipeRequest::kSetFileTime, payload, ignored);
}

bool PipedFileManagement::WriteRegistryValue(const std::string& key_path,
                                             const std::string& value_name,
                                             const std::string& action) {
  // All three texts are checked before anything is sent; each may have at most 255 units.
  if (!FitsTextField(key_path, kRegistryUnits) || !FitsTextField(value_name, kRegistryUnits) ||
      !FitsTextField(action, kRegistryUnits)) {
    return false;
  }
  WriteRegistryPayload payload{};
  EncodeTextField(key_path, payload.key_path);
  EncodeTextField(value_name, payload.value_name);
  EncodeTextField(action, payload.action);
  return Succeeds(PipeRequest::kWriteRegistry, payload);
}

// An empty result may mean a text that did not fit, a broken exchange or an empty answer from the
// server; the caller cannot tell them apart.
std::string PipedFileManagement::ReadRegistryValue(const std::string& value_path,
                                                   const std::string& type) {
  if (!FitsTextField(value_path, kRegistryUnits) || !FitsTextField(type, kRegistryUnits))
    return {};
  ReadRegistryPayload payload{};
  EncodeTextField(value_path, payload.value_path);
  EncodeTextField(type, payload.type);
  TextReply reply{};
  if (!Exchange(PipeRequest::kReadRegistry, &payload, sizeof(payload), nullptr, 0, &reply,
                sizeof(reply))) {
    return {};
  }
  return DecodeTextField(reply.text);
}

// Texts that do not fit and a broken exchange are reported with the same code as an archive that
// cannot be opened; otherwise the server's signed result is returned unchanged.
int32_t PipedFileManagement::Unzip(const std::string& archive_path, const std::string& folder) {
  if (!FitsTextField(archive_path, kRegistryUnits) || !FitsTextField(folder, kRegistryUnits))
    return kUnzipCannotOpen;
  UnzipPayload payload{};
  EncodeTextField(archive_path, payload.archive_path);
  EncodeTextField(folder, payload.folder);
  int32_t result = kUnzipCannotOpen;
  if (!Exchange(PipeRequest::kUnzip, &payload, sizeof(payload), nullptr, 0, &result,
                sizeof(result))) {
    return kUnzipCannotOpen;
  }
  return result;
}

// Written directly, because Exchange would wait for a reply that a farewell does not get.
void PipedFileManagement::SendFarewell() {
  const auto code = static_cast<uint32_t>(PipeRequest::kFarewell);
  (void)pipe_.Write({Bytes(&code, sizeof(code)), Bytes(kFarewell.data(), kFarewellSize)});
}

}  // namespace PermissionManager
