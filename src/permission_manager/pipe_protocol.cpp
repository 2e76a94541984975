#include "permission_manager/pipe_protocol.h"

#include <algorithm>
#include <cstring>

#include "support/text.h"

namespace PermissionManager {

size_t PayloadSize(PipeRequest code) {
  switch (code) {
    case PipeRequest::kGreeting:
      return kGreetingSize;
    case PipeRequest::kOpen:
      return sizeof(OpenPayload);
    case PipeRequest::kWrite:
    case PipeRequest::kClose:
      return sizeof(FileNumberPayload);
    case PipeRequest::kRead:
      return sizeof(ReadPayload);
    case PipeRequest::kMove:
    case PipeRequest::kCopy:
      return sizeof(TwoPathPayload);
    case PipeRequest::kDelete:
    case PipeRequest::kGetAttributes:
    case PipeRequest::kCreateDirectory:
    case PipeRequest::kDeleteTree:
    case PipeRequest::kRegisterServer:
      return sizeof(PathPayload);
    case PipeRequest::kSetFileTime:
      return sizeof(FileTimePayload);
    case PipeRequest::kWriteRegistry:
      return sizeof(WriteRegistryPayload);
    case PipeRequest::kReadRegistry:
      return sizeof(ReadRegistryPayload);
    case PipeRequest::kUnzip:
      return sizeof(UnzipPayload);
    case PipeRequest::kSetAttributes:
      return sizeof(SetAttributesPayload);
    case PipeRequest::kRelease:
      return sizeof(ReleasePayload);
    case PipeRequest::kInstall:
      return sizeof(InstallPayload);
    case PipeRequest::kStage:
      return sizeof(StagePayload);
    case PipeRequest::kFarewell:
      return kFarewellSize;
  }
  return 0;
}

bool IsKnownRequest(uint32_t code) {
  return (code >= static_cast<uint32_t>(PipeRequest::kGreeting) &&
          code <= static_cast<uint32_t>(PipeRequest::kCopy)) ||
         (code >= static_cast<uint32_t>(PipeRequest::kRelease) &&
          code <= static_cast<uint32_t>(PipeRequest::kStage)) ||
         code == static_cast<uint32_t>(PipeRequest::kFarewell);
}

const char* RequestName(PipeRequest code) {
  switch (code) {
    case PipeRequest::kGreeting:
      return "GREETING";
    case PipeRequest::kOpen:
      return "OPEN";
    case PipeRequest::kWrite:
      return "WRITE";
    case PipeRequest::kRead:
      return "READ";
    case PipeRequest::kClose:
      return "CLOSE";
    case PipeRequest::kMove:
      return "MOVE";
    case PipeRequest::kDelete:
      return "DELETE";
    case PipeRequest::kGetAttributes:
      return "GET_ATTRIBUTES";
    case PipeRequest::kCreateDirectory:
      return "CREATE_DIRECTORY";
    case PipeRequest::kSetFileTime:
      return "SET_FILE_TIME";
    case PipeRequest::kDeleteTree:
      return "DELETE_TREE";
    case PipeRequest::kWriteRegistry:
      return "WRITE_REGISTRY";
    case PipeRequest::kReadRegistry:
      return "READ_REGISTRY";
    case PipeRequest::kUnzip:
      return "UNZIP";
    case PipeRequest::kRegisterServer:
      return "REGISTER_SERVER";
    case PipeRequest::kSetAttributes:
      return "SET_ATTRIBUTES";
    case PipeRequest::kCopy:
      return "COPY";
    case PipeRequest::kRelease:
      return "RELEASE";
    case PipeRequest::kInstall:
      return "INSTALL";
    case PipeRequest::kStage:
      return "STAGE";
    case PipeRequest::kFarewell:
      return "FAREWELL";
  }
  return "?";
}

// The length must stay below the field size to leave room for the closing zero: 10 units take at
// most 9 of text.
bool FitsTextField(std::string_view text, size_t units) {
  // A zero inside would end the text early on the other side.
  return text.find('\0') == std::string_view::npos && support::Utf16Length(text) < units;
}

void EncodeTextField(std::string_view text, char16_t* field, size_t units) {
  // Clearing the whole field supplies the closing zero and keeps old memory contents out of the
  // message.
  std::fill(field, field + units, u'\0');
  if (units == 0)
    return;
  const std::u16string wide = support::Utf8ToUtf16(text);
  std::copy_n(wide.begin(), std::min(wide.size(), units - 1), field);
}

std::string DecodeTextField(const char16_t* field, size_t units) {
  // A field without a zero is taken at its full length, and nothing beyond it is read.
  const char16_t* end = std::find(field, field + units, u'\0');
  return support::Utf16ToUtf8(std::u16string_view(field, static_cast<size_t>(end - field)));
}

}  // namespace PermissionManager
