#pragma once

// What passes on the permission manager's pipe. Integers are 32-bit little-endian, times
// 64-bit FILETIMEs (low double word first), texts fixed-size fields of UTF-16LE units with at
// least one terminating zero unit and zero fill.
//
// A request is the 4-byte code, then its payload (when it has one), then for WRITE the data
// (1 to 8192 bytes). Replies come whole and in the order of the requests (several may share
// one write), so a client may send the next requests before it has read the earlier replies,
// and several whole requests in one write. The server takes a WRITE's data as what one read
// brings, at most 8192 bytes: a WRITE of fewer ends its write, and nothing may follow it
// before its reply has come. Payloads and replies, offsets in bytes, [n] a text field of n
// UTF-16 units:
//
//   1000 GREETING         5 ASCII bytes                         -> the same 5 bytes
//   1001 OPEN             0 access, 4 disposition, 8 flags,
//                         12 path[260]                    (532) -> file number (1 for the first)
//   1002 WRITE            0 file number                     (4) -> 4: non-zero on success
//                         then the data, 1..8192 bytes
//   1003 READ             0 file number, 4 count            (8) -> count read, then the bytes
//   1004 CLOSE            0 file number                     (4) -> 4
//   1005 MOVE, 1016 COPY  0 source[260], 520 destination[260],
//                         1040 8 zero bytes              (1048) -> 4
//   1006 DELETE, 1007 GET_ATTRIBUTES, 1008 CREATE_DIRECTORY, 1010 DELETE_TREE,
//   1014 REGISTER_SERVER  0 path[260]                     (520) -> 4
//   1009 SET_FILE_TIME    0 creation, 8 last access, 16 last write,
//                         24 file number (low 8 bits)      (28) -> 4
//   1011 WRITE_REGISTRY   0 key[256], 512 value name[256],
//                         1024 action[256]               (1536) -> 4
//   1012 READ_REGISTRY    0 value path[256], 512 type[256] (1024) -> text[256] (512)
//   1013 UNZIP            0 archive[256], 512 folder[256]  (1024) -> 4: signed Unzip result
//   1015 SET_ATTRIBUTES   0 path[130], 260 attributes       (264) -> 4 (low 8 bits applied)
//   1999 FAREWELL         4 bytes, "BYE" and a zero byte          -> none; the server ends
//
// The installed service carries out none of the requests from OPEN to COPY (nor a FAREWELL):
// it answers each with its failure (0, INVALID_FILE_ATTRIBUTES, an empty text, -1) and goes on.
// What it does is install a release its vendor signed, which takes two requests of their own:
//
//   1100 RELEASE          0 description size, 4 signature size  (8) -> 4: non-zero when taken,
//                         then the description's bytes and the      4 text size, the text
//                         signature file's, any number of writes     (UTF-8: why not)
//   1101 INSTALL          0 download folder[260]              (520) -> 4: non-zero when
//                                                                     installed, 4 log size,
//                                                                     the log's entries (UTF-8)
//   1102 STAGE            0 download folder[260],             (1040) -> none; after a RELEASE
//                         520 file name[260]                         taken, the service starts
//                                                                     copying that download
//                                                                     while the client checks it
//
// Any other code ends the connection.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace PermissionManager {

enum class PipeRequest : uint32_t {
  kGreeting = 1000,
  kOpen = 1001,
  kWrite = 1002,
  kRead = 1003,
  kClose = 1004,
  kMove = 1005,
  kDelete = 1006,
  kGetAttributes = 1007,
  kCreateDirectory = 1008,
  kSetFileTime = 1009,
  kDeleteTree = 1010,
  kWriteRegistry = 1011,
  kReadRegistry = 1012,
  kUnzip = 1013,
  kRegisterServer = 1014,
  kSetAttributes = 1015,
  kCopy = 1016,
  kRelease = 1100,
  kInstall = 1101,
  kStage = 1102,
  kFarewell = 1999,
};

// The most data one WRITE carries and one READ asks for.
inline constexpr uint32_t kMaxPipeData = 8192;
// The highest file number CLOSE accepts.
inline constexpr uint32_t kMaxClosableFileNumber = 50;

inline constexpr size_t kPathUnits = 260;
inline constexpr size_t kRegistryUnits = 256;
inline constexpr size_t kAttributesPathUnits = 130;

inline constexpr size_t kGreetingSize = 5;
inline constexpr std::string_view kGreeting{"VLRO1", kGreetingSize};
inline constexpr size_t kFarewellSize = 4;
inline constexpr std::string_view kFarewell{"BYE\0", kFarewellSize};
// The largest signature file RELEASE takes; the description may be as large as a document the
// client reads (xml::DocumentSizeLimit).
inline constexpr uint32_t kMaxSignatureBytes = 4096;
// The longest text a RELEASE reply carries, and the most log an INSTALL reply carries.
inline constexpr uint32_t kMaxRefusalBytes = 4096;
inline constexpr uint32_t kMaxInstallLogBytes = 16 * 1024 * 1024;
// The exit code of a server that a farewell ended.
inline constexpr uint32_t kFarewellExitCode = 1;

#pragma pack(push, 4)

struct OpenPayload {
  uint32_t desired_access;
  uint32_t creation_disposition;
  uint32_t flags_and_attributes;
  char16_t path[kPathUnits];
};

struct FileNumberPayload {
  uint32_t file_number;
};

struct ReadPayload {
  uint32_t file_number;
  uint32_t count;
};

struct TwoPathPayload {
  char16_t source[kPathUnits];
  char16_t destination[kPathUnits];
  uint8_t reserved[8];  // zero, not examined
};

struct PathPayload {
  char16_t path[kPathUnits];
};

struct FileTimePayload {
  uint64_t creation;
  uint64_t last_access;
  uint64_t last_write;
  uint32_t file_number;  // only the low 8 bits name the file
};

struct WriteRegistryPayload {
  char16_t key_path[kRegistryUnits];
  char16_t value_name[kRegistryUnits];
  char16_t action[kRegistryUnits];
};

struct ReadRegistryPayload {
  char16_t value_path[kRegistryUnits];
  char16_t type[kRegistryUnits];
};

struct UnzipPayload {
  char16_t archive_path[kRegistryUnits];
  char16_t folder[kRegistryUnits];
};

struct SetAttributesPayload {
  char16_t path[kAttributesPathUnits];
  uint32_t attributes;  // only the low 8 bits are applied
};

struct ReleasePayload {
  uint32_t description_size;
  uint32_t signature_size;
};

struct InstallPayload {
  char16_t download_folder[kPathUnits];
};

struct StagePayload {
  char16_t download_folder[kPathUnits];
  char16_t file_name[kPathUnits];
};

// The head of the replies to RELEASE and INSTALL; the text follows.
struct OutcomeReply {
  uint32_t flag;
  uint32_t text_size;
};

struct TextReply {
  char16_t text[kRegistryUnits];
};

#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "payloads are copied as they lie");
static_assert(sizeof(OpenPayload) == 532);
static_assert(offsetof(OpenPayload, creation_disposition) == 4);
static_assert(offsetof(OpenPayload, flags_and_attributes) == 8);
static_assert(offsetof(OpenPayload, path) == 12);
static_assert(sizeof(FileNumberPayload) == 4);
static_assert(sizeof(ReadPayload) == 8);
static_assert(offsetof(ReadPayload, count) == 4);
static_assert(sizeof(TwoPathPayload) == 1048);
static_assert(offsetof(TwoPathPayload, destination) == 520);
static_assert(offsetof(TwoPathPayload, reserved) == 1040);
static_assert(sizeof(PathPayload) == 520);
static_assert(sizeof(FileTimePayload) == 28);
static_assert(offsetof(FileTimePayload, last_access) == 8);
static_assert(offsetof(FileTimePayload, last_write) == 16);
static_assert(offsetof(FileTimePayload, file_number) == 24);
static_assert(sizeof(WriteRegistryPayload) == 1536);
static_assert(offsetof(WriteRegistryPayload, value_name) == 512);
static_assert(offsetof(WriteRegistryPayload, action) == 1024);
static_assert(sizeof(ReadRegistryPayload) == 1024);
static_assert(offsetof(ReadRegistryPayload, type) == 512);
static_assert(sizeof(UnzipPayload) == 1024);
static_assert(offsetof(UnzipPayload, folder) == 512);
static_assert(sizeof(SetAttributesPayload) == 264);
static_assert(offsetof(SetAttributesPayload, attributes) == 260);
static_assert(sizeof(TextReply) == 512);
static_assert(sizeof(ReleasePayload) == 8);
static_assert(sizeof(InstallPayload) == 520);
static_assert(sizeof(StagePayload) == 1040);
static_assert(sizeof(OutcomeReply) == 8);

// The payload size of a request; 0 for a code that has none or is not a request.
[[nodiscard]] size_t PayloadSize(PipeRequest code);
// Whether the server knows the code (1000 to 1016, 1100 to 1102 and 1999).
[[nodiscard]] bool IsKnownRequest(uint32_t code);

// "OPEN", "MOVE" and so on, for the system's log; "?" for a code that is no request.
[[nodiscard]] const char* RequestName(PipeRequest code);

// Whether `text` fits a field of `units` whole, with its terminating zero and no zero inside.
[[nodiscard]] bool FitsTextField(std::string_view text, size_t units);
// Fills the field with the text's UTF-16 units, cut to units - 1, and zeros.
void EncodeTextField(std::string_view text, char16_t* field, size_t units);
template <size_t N>
void EncodeTextField(std::string_view text, char16_t (&field)[N]) {
  EncodeTextField(text, field, N);
}
// The text up to the first zero unit, or the whole field when it has none.
[[nodiscard]] std::string DecodeTextField(const char16_t* field, size_t units);
template <size_t N>
[[nodiscard]] std::string DecodeTextField(const char16_t (&field)[N]) {
  return DecodeTextField(field, N);
}

}  // namespace PermissionManager
