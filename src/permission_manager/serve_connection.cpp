#include "permission_manager/serve_connection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "permission_manager/pipe_protocol.h"
#include "xml/document.h"

namespace PermissionManager {
namespace {

// The largest payload of any request.
constexpr size_t kPayloadBufferSize = sizeof(WriteRegistryPayload);
// The most requests carried out before their replies go, and replies sent together.
constexpr size_t kMaxWaitingReplies = 16;
// Long replies (a refusal's text, an installation's log) go in writes of at most this.
constexpr size_t kLongReplyPiece = size_t{32} * 1024;
// The most a connection that ended reads of what its client sent after.
constexpr size_t kMaxDroppedInput = size_t{1024} * 1024;

// A reply waiting to be sent. A WRITE's holds its data behind the room for the flag until the
// write is carried out, a READ's the count asked for until the bytes come behind the count.
struct ReplySlot {
  size_t size = 0;
  std::array<uint8_t, sizeof(uint32_t) + kMaxPipeData> bytes{};
};

class Connection {
 public:
  Connection(IPipeStream& pipe, const ServeOptions& options)
      : pipe_(pipe),
        options_(options),
        general_(options.make_file_manager ? options.make_file_manager() : nullptr),
        release_(options.make_release_requests ? options.make_release_requests() : nullptr),
        replies_(kMaxWaitingReplies) {}

  void Serve();

 private:
  enum class Group { kNone, kWrite, kRead };

  // False when the connection ends.
  bool Next();
  bool Handle(PipeRequest code);
  // The slot for the reply to a WRITE or READ on `file`, which joins the group waiting when it
  // is one of the same kind on the same file; none when the replies could not be sent.
  ReplySlot* Join(Group kind, IClientFileManager* file);
  // Carries out the group waiting, if any, and sends every reply waiting.
  bool SendReplies();
  void CarryOutGroup();
  // Replies to any other request go at once, after those waiting.
  bool Reply(const void* data, size_t size);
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
  // The file requests of a server that does not carry them out: each gets its failure.
  bool RefuseFileRequest(PipeRequest code);
  void ReportRefusal(PipeRequest code, const std::string& what) const;
  bool Release();
  bool Install();
  bool Stage();
  void DropWaitingInput();
  // A reply of a flag and a text, sent in pieces after every reply waiting.
  bool ReplyWithText(bool flag, const std::string& text);

  IPipeStream& pipe_;
  const ServeOptions& options_;
  // For the requests that need no open file.
  std::unique_ptr<IClientFileManager> general_;
  std::unique_ptr<IReleaseRequests> release_;
  std::vector<std::unique_ptr<IClientFileManager>> files_;
  std::array<uint8_t, kPayloadBufferSize> payload_{};
  // The replies waiting, in the order of their requests; the last ones, from group_first_ on,
  // are those of the WRITEs or READs on group_file_ not carried out yet.
  std::vector<ReplySlot> replies_;
  size_t waiting_ = 0;
  Group group_ = Group::kNone;
  IClientFileManager* group_file_ = nullptr;
  size_t group_first_ = 0;
};

void Connection::Serve() {
  while (Next()) {
  }
  // The requests before the one that ended the connection are answered all the same.
  (void)SendReplies();
  DropWaitingInput();
}

void Connection::DropWaitingInput() {
  // What the client sent after the request that ended the connection is read and dropped: a
  // socket closed with requests unread resets the connection, and the client would lose the
  // replies above before it read them. Only what has come already, and not without end.
  std::array<uint8_t, kMaxPipeData> ignored{};
  for (size_t dropped = 0; dropped < kMaxDroppedInput && pipe_.InputWaiting();) {
    const std::optional<size_t> count = pipe_.ReadSome(ignored.data(), ignored.size());
    if (!count || *count == 0)
      return;
    dropped += *count;
  }
}

bool Connection::Next() {
  // Before waiting for more requests, those waiting are carried out and answered.
  if (!pipe_.InputWaiting() && !SendReplies())
    return false;
  uint32_t code = 0;
  if (!pipe_.ReadExact(&code, sizeof(code)) || !IsKnownRequest(code))
    return false;
  const auto request = static_cast<PipeRequest>(code);
  if (request == PipeRequest::kFarewell)
    return Farewell();
  return pipe_.ReadExact(payload_.data(), PayloadSize(request)) && Handle(request);
}

ReplySlot* Connection::Join(Group kind, IClientFileManager* file) {
  if (group_ != kind || group_file_ != file)
    CarryOutGroup();
  if (waiting_ == replies_.size() && !SendReplies())
    return nullptr;
  if (group_ == Group::kNone) {
    group_ = kind;
    group_file_ = file;
    group_first_ = waiting_;
  }
  return &replies_[waiting_++];
}

void Connection::CarryOutGroup() {
  const size_t count = waiting_ - group_first_;
  if (group_ == Group::kWrite) {
    std::array<std::span<const uint8_t>, kMaxWaitingReplies> pieces;
    std::array<bool, kMaxWaitingReplies> results{};
    for (size_t i = 0; i < count; ++i) {
      const ReplySlot& slot = replies_[group_first_ + i];
      pieces[i] = {slot.bytes.data() + sizeof(uint32_t), slot.size};
    }
    group_file_->WriteFiles({pieces.data(), count}, results.data());
    for (size_t i = 0; i < count; ++i) {
      ReplySlot& slot = replies_[group_first_ + i];
      const uint32_t flag = results[i] ? 1 : 0;
      std::memcpy(slot.bytes.data(), &flag, sizeof(flag));
      slot.size = sizeof(flag);
    }
  } else if (group_ == Group::kRead) {
    std::array<std::span<uint8_t>, kMaxWaitingReplies> buffers;
    std::array<uint32_t, kMaxWaitingReplies> counts{};
    for (size_t i = 0; i < count; ++i) {
      ReplySlot& slot = replies_[group_first_ + i];
      buffers[i] = {slot.bytes.data() + sizeof(uint32_t), slot.size};
    }
    group_file_->ReadFiles({buffers.data(), count}, counts.data());
    for (size_t i = 0; i < count; ++i) {
      ReplySlot& slot = replies_[group_first_ + i];
      // The count and the bytes go as one write.
      std::memcpy(slot.bytes.data(), &counts[i], sizeof(uint32_t));
      slot.size = sizeof(uint32_t) + std::min(counts[i], kMaxPipeData);
    }
  }
  group_ = Group::kNone;
  group_file_ = nullptr;
  group_first_ = waiting_;
}

bool Connection::SendReplies() {
  CarryOutGroup();
  const size_t count = waiting_;
  waiting_ = 0;
  group_first_ = 0;
  if (count == 0)
    return true;
  std::array<std::span<const uint8_t>, kMaxWaitingReplies> replies;
  for (size_t i = 0; i < count; ++i)
    replies[i] = {replies_[i].bytes.data(), replies_[i].size};
  return pipe_.WriteReplies({replies.data(), count});
}

bool Connection::Reply(const void* data, size_t size) {
  ReplySlot& slot = replies_[waiting_++];
  std::memcpy(slot.bytes.data(), data, size);
  slot.size = size;
  return SendReplies();
}

bool Connection::Handle(PipeRequest code) {
  // Any other request waits for nothing before it: a slow one keeps no reply back.
  if (code != PipeRequest::kWrite && code != PipeRequest::kRead && !SendReplies())
    return false;
  switch (code) {
    case PipeRequest::kGreeting:
      return Reply(kGreeting.data(), kGreetingSize);
    case PipeRequest::kRelease:
      return Release();
    case PipeRequest::kInstall:
      return Install();
    case PipeRequest::kStage:
      return Stage();
    default:
      break;
  }
  if (general_ == nullptr)
    return RefuseFileRequest(code);
  switch (code) {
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

// With two files in the table, 1 and 2 give a file, 0 and 3 give null. A closed file is still
// found, so its manager decides what a later read or write does.
IClientFileManager* Connection::File(uint32_t number) const {
  if (number == 0 || number > files_.size())
    return nullptr;
  return files_[number - 1].get();
}

// A failed open sends no reply and ends the connection, and with it every other file opened there.
bool Connection::Open() {
  const auto payload = Take<OpenPayload>();
  std::unique_ptr<IClientFileManager> file = options_.make_file_manager();
  if (!file->OpenFile(DecodeTextField(payload.path), payload.desired_access,
                      payload.creation_disposition, payload.flags_and_attributes)) {
    return false;
  }
  // Added before replying, because the new table size is the file number: the first file makes it
  // 1.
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
  ReplySlot* slot = Join(Group::kWrite, file);
  if (slot == nullptr)
    return false;
  // The data is what one read brings: the client writes it as one write of its own.
  const std::optional<size_t> count =
      pipe_.ReadSome(slot->bytes.data() + sizeof(uint32_t), kMaxPipeData);
  if (!count) {
    // No request: its slot is given back.
    --waiting_;
    return false;
  }
  slot->size = *count;
  return true;
}

bool Connection::Read() {
  const auto payload = Take<ReadPayload>();
  IClientFileManager* file = File(payload.file_number);
  if (file == nullptr || payload.count > kMaxPipeData)
    return false;
  ReplySlot* slot = Join(Group::kRead, file);
  if (slot == nullptr)
    return false;
  slot->size = payload.count;
  return true;
}

bool Connection::Close() {
  const uint32_t number = Take<FileNumberPayload>().file_number;
  IClientFileManager* file = File(number);
  // A number above 50 ends the connection even when the table holds that file, so a client must
  // reconnect before it opens more than it can close.
  if (file == nullptr || number > kMaxClosableFileNumber)
    return false;
  // The object stays in the table: numbers are never given twice.
  return ReplyFlag(file->CloseFile());
}

bool Connection::SetFileTime() {
  const auto payload = Take<FileTimePayload>();
  // Only the low byte is used: 257 names file 1, while 256 becomes 0 and ends the connection.
  IClientFileManager* file = File(payload.file_number & 0xFF);
  if (file == nullptr)
    return false;
  file->SetFileTime(payload.creation, payload.last_access, payload.last_write);
  return ReplyFlag(true);
}

// Move, copy and set-attributes have payloads of their own and are dealt with first; the codes
// left over all carry a single path, which is decoded once for the second switch.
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
      // Sent as the full number and not as a flag, since the client needs the value, including the
      // one for invalid attributes.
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
    // The reply is 512 bytes whatever the length of the text; longer values are cut to 255 units
    // by EncodeTextField.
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
  if (!SendReplies())
    return false;
  if (!options_.obey_farewell) {
    // Nobody but the service manager stops the installed service.
    ReportRefusal(PipeRequest::kFarewell, "");
    return true;
  }
  options_.end_process(kFarewellExitCode);
  return false;
}

void Connection::ReportRefusal(PipeRequest code, const std::string& what) const {
  if (options_.report_refusal)
    options_.report_refusal(what.empty() ? std::string(RequestName(code))
                                         : std::string(RequestName(code)) + " " + what);
}

// What a refused file request named, for the system's log: its paths, never its data.
std::string RefusedRequestText(PipeRequest code, const uint8_t* payload_bytes) {
  const auto take = [payload_bytes]<typename Payload>(Payload payload) {
    std::memcpy(&payload, payload_bytes, sizeof(payload));
    return payload;
  };
  std::string what;
  switch (code) {
    case PipeRequest::kOpen:
      what = DecodeTextField(take(OpenPayload{}).path);
      break;
    case PipeRequest::kMove:
    case PipeRequest::kCopy: {
      const auto payload = take(TwoPathPayload{});
      what = DecodeTextField(payload.source) + " -> " + DecodeTextField(payload.destination);
      break;
    }
    case PipeRequest::kDelete:
    case PipeRequest::kGetAttributes:
    case PipeRequest::kCreateDirectory:
    case PipeRequest::kDeleteTree:
    case PipeRequest::kRegisterServer:
      what = DecodeTextField(take(PathPayload{}).path);
      break;
    case PipeRequest::kSetAttributes:
      what = DecodeTextField(take(SetAttributesPayload{}).path);
      break;
    case PipeRequest::kWriteRegistry: {
      const auto payload = take(WriteRegistryPayload{});
      what = DecodeTextField(payload.key_path) + " " + DecodeTextField(payload.value_name);
      break;
    }
    case PipeRequest::kReadRegistry:
      what = DecodeTextField(take(ReadRegistryPayload{}).value_path);
      break;
    case PipeRequest::kUnzip: {
      const auto payload = take(UnzipPayload{});
      what = DecodeTextField(payload.archive_path) + " -> " + DecodeTextField(payload.folder);
      break;
    }
    default:
      break;
  }
  return what;
}

bool Connection::RefuseFileRequest(PipeRequest code) {
  ReportRefusal(code, RefusedRequestText(code, payload_.data()));
  switch (code) {
    case PipeRequest::kWrite: {
      // Its data is taken all the same, so that the next request is read where it starts.
      std::array<uint8_t, kMaxPipeData> data{};
      if (!pipe_.ReadSome(data.data(), data.size()))
        return false;
      return ReplyFlag(false);
    }
    case PipeRequest::kRead:
    case PipeRequest::kOpen:
      return ReplyNumber(0);
    case PipeRequest::kGetAttributes:
      return ReplyNumber(0xFFFFFFFFu);
    case PipeRequest::kReadRegistry: {
      const TextReply reply{};
      return Reply(&reply, sizeof(reply));
    }
    case PipeRequest::kUnzip: {
      const int32_t result = kUnzipCannotOpen;
      return Reply(&result, sizeof(result));
    }
    default:
      return ReplyFlag(false);
  }
}

bool Connection::ReplyWithText(bool flag, const std::string& text) {
  if (!SendReplies())
    return false;
  const OutcomeReply head{flag ? 1u : 0u, static_cast<uint32_t>(text.size())};
  if (!pipe_.WriteReply(&head, sizeof(head)))
    return false;
  for (size_t at = 0; at < text.size(); at += kLongReplyPiece) {
    if (!pipe_.WriteReply(text.data() + at, std::min(kLongReplyPiece, text.size() - at)))
      return false;
  }
  return true;
}

bool Connection::Release() {
  const auto payload = Take<ReleasePayload>();
  // Larger ones end the connection before anything of them is read.
  if (payload.description_size == 0 || payload.description_size > xml::DocumentSizeLimit() ||
      payload.signature_size > kMaxSignatureBytes) {
    ReportRefusal(PipeRequest::kRelease, "over its size");
    return false;
  }
  std::string description(payload.description_size, '\0');
  std::string signature(payload.signature_size, '\0');
  if (!pipe_.ReadExact(description.data(), description.size()) ||
      !pipe_.ReadExact(signature.data(), signature.size())) {
    return false;
  }
  if (release_ == nullptr) {
    ReportRefusal(PipeRequest::kRelease, "");
    return ReplyWithText(false, "This permission manager installs no releases.");
  }
  std::string refusal = release_->TakeRelease(description, signature);
  if (!refusal.empty())
    ReportRefusal(PipeRequest::kRelease, refusal);
  if (refusal.size() > kMaxRefusalBytes)
    refusal.resize(kMaxRefusalBytes);
  return ReplyWithText(refusal.empty(), refusal);
}

bool Connection::Install() {
  const std::string folder = DecodeTextField(Take<InstallPayload>().download_folder);
  if (release_ == nullptr) {
    ReportRefusal(PipeRequest::kInstall, folder);
    return ReplyWithText(false, "");
  }
  InstallOutcome outcome = release_->Install(folder);
  if (outcome.log_text.size() > kMaxInstallLogBytes)
    outcome.log_text.resize(kMaxInstallLogBytes);
  return ReplyWithText(outcome.installed, outcome.log_text);
}

bool Connection::Stage() {
  const auto payload = Take<StagePayload>();
  const std::string folder = DecodeTextField(payload.download_folder);
  const std::string name = DecodeTextField(payload.file_name);
  // No reply: the installation copies whatever was not copied ahead.
  const std::string refusal = release_ == nullptr ? std::string("no releases are installed here")
                                                  : release_->StageAhead(folder, name);
  if (!refusal.empty())
    ReportRefusal(PipeRequest::kStage, folder + " " + name + ": " + refusal);
  return true;
}

}  // namespace

// Returns when the connection is over and destroys its file managers; closing the pipe is left to
// the caller.
void ServeConnection(IPipeStream& pipe, const ServeOptions& options) {
  Connection connection(pipe, options);
  connection.Serve();
}

}  // namespace PermissionManager
