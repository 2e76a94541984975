/*
 * Turns file, registry and archive calls into requests on one pipe connection and waits for each
 * reply before returning. Most methods check that their texts fit, fill a fixed-size payload and
 * pass it to Exchange, which sends it and reads a reply of known size; Succeeds reduces that reply
 * to a bool. OpenFile must come before WriteFile, ReadFile and SetFileTime, which work on the one
 * file number held. Once an exchange breaks, the pipe is closed and later requests fail. The
 * requests and replies carry no identifiers, so calls from several threads would need a lock
 * around them.
 */
#include "permission_manager/piped_file_management.h"

#include <algorithm>
#include <cstring>

#include "platform/file_system.h"

namespace PermissionManager {
namespace {

constexpr int kGreetingAttempts = 3;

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

// Code, payload and data go out in one write; an absent part is an empty span. True means only
// that a reply of reply_size bytes came, not that the operation worked: the caller judges the
// value. For READ the reply is just the count, and the caller must take the bytes that follow
// before the next request.
bool PipedFileManagement::Exchange(PipeRequest code, const void* payload, size_t payload_size,
                                   const void* data, size_t data_size, void* reply,
                                   size_t reply_size) {
  const auto code_value = static_cast<uint32_t>(code);
  if (!pipe_.Write({Bytes(&code_value, sizeof(code_value)), Bytes(payload, payload_size),
                    Bytes(data, data_size)}) ||
      !pipe_.ReadExact(reply, reply_size)) {
    // A half-done exchange leaves the stream out of step: nothing more can be asked.
    pipe_.Close();
    return false;
  }
  return true;
}

bool PipedFileManagement::OpenFile(const std::string& path, uint32_t desired_access,
                                   uint32_t creation_disposition, uint32_t flags_and_attributes) {
  // Runs before the path is checked, so a failed OpenFile leaves no file held, whatever the
  // reason.
  CloseFile();
  if (!FitsTextField(path, kPathUnits))
    return false;
  // File numbers are never reused on a connection and only the first fifty can be closed: a
  // manager that has opened that many starts a new connection.
  if (opened_count_ >= kMaxClosableFileNumber && pipe_.IsOpen()) {
    // The server numbers files per connection, so the count restarts with the new one: after 50
    // successful opens, the 51st file is number 1 again. A manager whose pipe is already closed
    // does not come here and stays disconnected.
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
  return true;
}

// Zero bytes succeed without a request, since a WRITE must carry at least one byte. A count of
// 20000 goes out as 8192, 8192 and 3616. When a later piece fails the result is false, though the
// earlier pieces have already been written.
bool PipedFileManagement::WriteFile(const void* buffer, uint32_t count) {
  if (count == 0)
    return true;
  if (file_number_ == 0)
    return false;
  const FileNumberPayload payload{file_number_};
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (uint32_t done = 0; done < count;) {
    const uint32_t piece = std::min(count - done, kMaxPipeData);
    uint32_t written = 0;
    if (!Exchange(PipeRequest::kWrite, &payload, sizeof(payload), bytes + done, piece, &written,
                  sizeof(written)) ||
        written == 0) {
      return false;
    }
    done += piece;
  }
  return true;
}

// A piece shorter than asked for marks the end of the file. With 10000 bytes left and a count of
// 20000, the pieces are 8192 and 1808, and the result is 10000. A failure also returns what has
// arrived so far, so a short result alone does not tell the end of the file from a broken pipe.
uint32_t PipedFileManagement::ReadFile(void* buffer, uint32_t count) {
  if (count == 0 || file_number_ == 0)
    return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    const ReadPayload payload{file_number_, std::min(count - done, kMaxPipeData)};
    uint32_t piece = 0;
    // A server that sends more than was asked for is not ours: the caller's buffer would not
    // hold it.
    if (!Exchange(PipeRequest::kRead, &payload, sizeof(payload), nullptr, 0, &piece,
                  sizeof(piece)) ||
        piece > payload.count || !pipe_.ReadExact(bytes + done, piece)) {
      // Exchange closes the pipe only for its own failures; an oversized count or a body cut short
      // leaves unread or missing bytes, so the pipe must be closed here too.
      pipe_.Close();
      return done;
    }
    done += piece;
    if (piece < payload.count)
      break;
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
