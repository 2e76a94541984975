#include "permission_manager/serve_connection.h"

#include <array>
#include <cstring>
#include <vector>

#include "permission_manager/pipe_protocol.h"

namespace PermissionManager {
namespace {

// The largest payload of any request.
constexpr size_t kPayloadBufferSize = sizeof(WriteRegistryPayload);

class Connection {
 public:
  Connection(IPipeStream& pipe, const ServeOptions& options)
      : pipe_(pipe), options_(options), general_(options.make_file_manager()) {}

  void Serve();

 private:
  // False when the connection ends.
  bool Handle(PipeRequest code);
  bool Reply(const void* data, size_t size) { return pipe_.WriteReply(data, size); }
  bool ReplyNumber(uint32_t value) { return Reply(&value, sizeof(value)); }
  bool ReplyFlag(bool value) { return ReplyNumber(value ? 1 : 0); }
  // The file of table number `number`; none for 0 and numbers beyond the table.
  IClientFileManager* File(uint32_t number) const;
  template <typename Payload>
  Payload Take() const {
    Payload payload{};
    std::memcpy(&payload, payload_.data(), sizeof(payload));
    return payload;
  }

  bool Open();
  bool Write();
  bool Read();
  bool Close();
  bool SetFileTime();
  bool OtherFileRequest(PipeRequest code);
  bool RegistryRequest(PipeRequest code);
  bool Farewell();

  IPipeStream& pipe_;
  const ServeOptions& options_;
  // For the requests that need no open file.
  std::unique_ptr<IClientFileManager> general_;
  std::vector<std::unique_ptr<IClientFileManager>> files_;
  std::array<uint8_t, kPayloadBufferSize> payload_{};
  // The data of a WRITE, or the reply to a READ: one buffer for the connection, since every
  // 8 KiB of a download or a CRC passes through it.
  std::array<uint8_t, sizeof(uint32_t) + kMaxPipeData> data_{};
};

void Connection::Serve() {
  for (;;) {
    uint32_t code = 0;
    if (!pipe_.ReadExact(&code, sizeof(code)) || !IsKnownRequest(code))
      return;
    const auto request = static_cast<PipeRequest>(code);
    if (request == PipeRequest::kFarewell) {
      if (!Farewell())
        return;
      continue;
    }
    if (!pipe_.ReadExact(payload_.data(), PayloadSize(request)) || !Handle(request))
      return;
  }
}

bool Connection::Handle(PipeRequest code) {
  switch (code) {
    case PipeRequest::kGreeting:
      return Reply(kGreeting.data(), kGreetingSize);
    case PipeRequest::kOpen:
      return Open();
    case PipeRequest::kWrite:
      return Write();
    case PipeRequest::kRead:
      return Read();
    case PipeRequest::kClose:
      return Close();
    case PipeRequest::kSetFileTime:
      return SetFileTime();
    case PipeRequest::kWriteRegistry:
    case PipeRequest::kReadRegistry:
    case PipeRequest::kUnzip:
      return RegistryRequest(code);
    default:
      return OtherFileRequest(code);
  }
}

IClientFileManager* Connection::File(uint32_t number) const {
  if (number == 0 || number > files_.size())
    return nullptr;
  return files_[number - 1].get();
}

bool Connection::Open() {
  const auto payload = Take<OpenPayload>();
  std::unique_ptr<IClientFileManager> file = options_.make_file_manager();
  if (!file->OpenFile(DecodeTextField(payload.path), payload.desired_access,
                      payload.creation_disposition, payload.flags_and_attributes)) {
    return false;
  }
  files_.push_back(std::move(file));
  if (ReplyNumber(static_cast<uint32_t>(files_.size())))
    return true;
  files_.pop_back();
  return false;
}

bool Connection::Write() {
  IClientFileManager* file = File(Take<FileNumberPayload>().file_number);
  if (file == nullptr)
    return false;
  // The data is what one read brings: the client writes it as one write of its own.
  const std::optional<size_t> count = pipe_.ReadSome(data_.data(), kMaxPipeData);
  if (!count)
    return false;
  return ReplyFlag(file->WriteFile(data_.data(), static_cast<uint32_t>(*count)));
}

bool Connection::Read() {
  const auto payload = Take<ReadPayload>();
  IClientFileManager* file = File(payload.file_number);
  if (file == nullptr || payload.count > kMaxPipeData)
    return false;
  // The count and the bytes go as one write.
  const uint32_t count = file->ReadFile(data_.data() + sizeof(uint32_t), payload.count);
  std::memcpy(data_.data(), &count, sizeof(count));
  return Reply(data_.data(), sizeof(uint32_t) + count);
}

bool Connection::Close() {
  const uint32_t number = Take<FileNumberPayload>().file_number;
  IClientFileManager* file = File(number);
  if (file == nullptr || number > kMaxClosableFileNumber)
    return false;
  // The object stays in the table: numbers are never given twice.
  return ReplyFlag(file->CloseFile());
}

bool Connection::SetFileTime() {
  const auto payload = Take<FileTimePayload>();
  IClientFileManager* file = File(payload.file_number & 0xFF);
  if (file == nullptr)
    return false;
  file->SetFileTime(payload.creation, payload.last_access, payload.last_write);
  return ReplyFlag(true);
}

bool Connection::OtherFileRequest(PipeRequest code) {
  IClientFileManager& files = *general_;
  switch (code) {
    case PipeRequest::kMove:
    case PipeRequest::kCopy: {
      const auto payload = Take<TwoPathPayload>();
      const std::string source = DecodeTextField(payload.source);
      const std::string destination = DecodeTextField(payload.destination);
      return ReplyFlag(code == PipeRequest::kMove ? files.MoveFile(source, destination)
                                                  : files.CopyFile(source, destination));
    }
    case PipeRequest::kSetAttributes: {
      const auto payload = Take<SetAttributesPayload>();
      return ReplyFlag(
          files.SetFileAttributes(DecodeTextField(payload.path), payload.attributes & 0xFF));
    }
    default:
      break;
  }
  const std::string path = DecodeTextField(Take<PathPayload>().path);
  switch (code) {
    case PipeRequest::kDelete:
      return ReplyFlag(files.DeleteFile(path));
    case PipeRequest::kGetAttributes:
      return ReplyNumber(files.GetFileAttributes(path));
    case PipeRequest::kCreateDirectory:
      return ReplyFlag(files.CreateDirectoryPath(path));
    case PipeRequest::kDeleteTree:
      return ReplyFlag(files.DeleteDirectoryTree(path));
    case PipeRequest::kRegisterServer:
      return ReplyFlag(files.RegisterServer(path));
    default:
      return false;
  }
}

bool Connection::RegistryRequest(PipeRequest code) {
  // A fresh manager each time, as for every registry change of the standard manager's users.
  const std::unique_ptr<IClientFileManager> manager = options_.make_file_manager();
  if (code == PipeRequest::kWriteRegistry) {
    const auto payload = Take<WriteRegistryPayload>();
    return ReplyFlag(manager->WriteRegistryValue(DecodeTextField(payload.key_path),
                                                 DecodeTextField(payload.value_name),
                                                 DecodeTextField(payload.action)));
  }
  if (code == PipeRequest::kReadRegistry) {
    const auto payload = Take<ReadRegistryPayload>();
    TextReply reply{};
    EncodeTextField(manager->ReadRegistryValue(DecodeTextField(payload.value_path),
                                               DecodeTextField(payload.type)),
                    reply.text);
    return Reply(&reply, sizeof(reply));
  }
  const auto payload = Take<UnzipPayload>();
  const int32_t result =
      manager->Unzip(DecodeTextField(payload.archive_path), DecodeTextField(payload.folder));
  return Reply(&result, sizeof(result));
}

bool Connection::Farewell() {
  char text[kFarewellSize];
  if (!pipe_.ReadExact(text, sizeof(text)))
    return false;
  if (std::string_view(text, sizeof(text)) != kFarewell)
    return true;
  options_.end_process(kFarewellExitCode);
  return false;
}

}  // namespace

void ServeConnection(IPipeStream& pipe, const ServeOptions& options) {
  Connection connection(pipe, options);
  connection.Serve();
}

}  // namespace PermissionManager
