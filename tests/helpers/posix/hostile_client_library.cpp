// What a local attacker loads into the genuine client (LD_PRELOAD): before the client's main
// runs, it connects to the permission manager's socket as the client would, so that the peer
// check finds the client's own executable, and sends requests of its own choosing, laid out
// byte by byte here from the pipe's documented format. Nothing of ours is linked, only libc:
// an attacker has none of our code either, and a fault in it must not hide a fault here.
//
// VELLORO_HOSTILE_PLAN names the plan, one request a line, its fields separated by tabs:
//   PIPE      NAME (first line: the socket $VELLORO_SERVICE_RUNTIME_DIR/NAME, else /run/velloro)
//   GREETING | FAREWELL | RAW CODE (the code alone)
//   OPEN ACCESS DISPOSITION FLAGS PATH | WRITE NUMBER DATA | READ NUMBER COUNT | CLOSE NUMBER
//   MOVE|COPY SOURCE DESTINATION | DELETE|GET_ATTRIBUTES|CREATE_DIRECTORY|DELETE_TREE|
//   REGISTER_SERVER PATH | SET_FILE_TIME NUMBER | WRITE_REGISTRY KEY NAME ACTION |
//   READ_REGISTRY PATH TYPE | UNZIP ARCHIVE FOLDER | SET_ATTRIBUTES PATH ATTRIBUTES |
//   RELEASE DESCRIPTION_FILE SIGNATURE_FILE | RELEASE_SIZES DESCRIPTION SIGNATURE (the head
//   alone) | INSTALL FOLDER | STAGE FOLDER NAME
// Each request's reply goes to the plan's path + ".result" as a line "NAME<tab>reply", bytes
// outside printable ASCII as \xHH; a connection that ended reads "closed", one that stayed
// silent "timeout". After the plan a GREETING shows whether the connection still serves. The
// process then ends with exit code 0 (2: no plan or result file, 3: no connection).

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uint32_t kPathUnits = 260;
constexpr uint32_t kRegistryUnits = 256;
constexpr uint32_t kAttributesPathUnits = 130;
constexpr uint32_t kMaxData = 8192;
// The service refuses longer messages; pieces of a long request stay below it.
constexpr size_t kPiece = 60 * 1024;
constexpr size_t kMaxFields = 8;
// A reply the service has not sent by then will not come.
constexpr int kReplyTimeoutSeconds = 30;

char plan_text[64 * 1024];
uint8_t request[4 + 1536 + kMaxData];
uint8_t file_bytes[2][256 * 1024];
// Received messages are taken apart here; a message never exceeds it.
uint8_t input[256 * 1024];
size_t input_size = 0;
size_t input_at = 0;
int connection = -1;
const char* ended = nullptr;  // why the connection ended, once it has
int result_file = -1;
char output[16 * 1024];
size_t output_size = 0;

void Flush() {
  size_t done = 0;
  while (done < output_size) {
    const ssize_t written = write(result_file, output + done, output_size - done);
    if (written <= 0)
      break;
    done += static_cast<size_t>(written);
  }
  output_size = 0;
}

void PutBytes(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  for (size_t i = 0; i < size; ++i) {
    if (output_size == sizeof(output))
      Flush();
    output[output_size++] = bytes[i];
  }
}

void Put(const char* text) {
  PutBytes(text, strlen(text));
}

void PutNumber(uint64_t value) {
  char digits[24];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0)
    PutBytes(&digits[--count], 1);
}

void PutSigned(int32_t value) {
  if (value < 0) {
    Put("-");
    PutNumber(static_cast<uint64_t>(-static_cast<int64_t>(value)));
    return;
  }
  PutNumber(static_cast<uint64_t>(value));
}

// Tabs and line ends of replies must not pass as the record's own.
void PutEscaped(const uint8_t* bytes, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = bytes[i];
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      PutBytes(&byte, 1);
      continue;
    }
    const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    PutBytes(escaped, sizeof(escaped));
  }
}

void StartLine(const char* name) {
  Put(name);
  Put("\t");
}

void EndLine() {
  Put("\n");
  Flush();
}

void Put32(size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    request[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The next code point of UTF-8 text; a broken sequence reads as U+FFFD.
uint32_t NextCodePoint(const uint8_t*& text) {
  const uint8_t lead = *text++;
  if (lead < 0x80)
    return lead;
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (more < 0)
    return 0xFFFD;
  uint32_t code = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    if ((*text & 0xC0) != 0x80)
      return 0xFFFD;
    code = code << 6 | (*text++ & 0x3F);
  }
  return code;
}

// A text field of `units` UTF-16LE units at `at`: the text cut to units - 1, then zeros.
void PutText(size_t at, uint32_t units, const char* text) {
  memset(request + at, 0, units * 2);
  const auto* next = reinterpret_cast<const uint8_t*>(text);
  uint32_t unit = 0;
  while (*next != 0) {
    uint32_t code = NextCodePoint(next);
    uint16_t pair[2] = {static_cast<uint16_t>(code), 0};
    uint32_t count = 1;
    if (code >= 0x10000) {
      code -= 0x10000;
      pair[0] = static_cast<uint16_t>(0xD800 | code >> 10);
      pair[1] = static_cast<uint16_t>(0xDC00 | (code & 0x3FF));
      count = 2;
    }
    if (unit + count > units - 1)
      return;
    for (uint32_t i = 0; i < count; ++i, ++unit) {
      request[at + unit * 2] = static_cast<uint8_t>(pair[i]);
      request[at + unit * 2 + 1] = static_cast<uint8_t>(pair[i] >> 8);
    }
  }
}

uint32_t Number(const char* text) {
  return static_cast<uint32_t>(strtoul(text == nullptr ? "0" : text, nullptr, 0));
}

bool Send(const void* data, size_t size) {
  if (ended != nullptr)
    return false;
  ssize_t sent = 0;
  do {
    sent = send(connection, data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent == static_cast<ssize_t>(size))
    return true;
  ended = "closed";
  return false;
}

// The request's code and `size` bytes of payload, in one message.
bool SendRequest(uint32_t code, size_t size) {
  Put32(0, code);
  return Send(request, 4 + size);
}

// Replies are a stream of bytes to the client, whatever messages carry them.
bool Receive(void* buffer, size_t size) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    if (ended != nullptr)
      return false;
    if (input_at == input_size) {
      ssize_t received = 0;
      do {
        received = recv(connection, input, sizeof(input), 0);
      } while (received < 0 && errno == EINTR);
      if (received <= 0) {
        ended = received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? "timeout" : "closed";
        return false;
      }
      input_size = static_cast<size_t>(received);
      input_at = 0;
    }
    const size_t taken = input_size - input_at < size ? input_size - input_at : size;
    memcpy(bytes, input + input_at, taken);
    input_at += taken;
    bytes += taken;
    size -= taken;
  }
  return true;
}

// The reply that did not come: why the connection ended.
void PutEnded() {
  Put(ended);
}

void ReplyNumber(bool is_signed) {
  uint8_t reply[4];
  if (!Receive(reply, sizeof(reply)))
    return PutEnded();
  if (is_signed)
    PutSigned(static_cast<int32_t>(Get32(reply)));
  else
    PutNumber(Get32(reply));
}

// A size, then that many bytes: "size<tab>bytes".
void ReplySizedBytes(uint32_t size) {
  PutNumber(size);
  Put("\t");
  uint8_t piece[4096];
  while (size > 0) {
    const uint32_t count = size < sizeof(piece) ? size : sizeof(piece);
    if (!Receive(piece, count))
      return PutEnded();
    PutEscaped(piece, count);
    size -= count;
  }
}

// RELEASE and INSTALL: "flag<tab>size<tab>text".
void ReplyOutcome() {
  uint8_t head[8];
  if (!Receive(head, sizeof(head)))
    return PutEnded();
  PutNumber(Get32(head));
  Put("\t");
  ReplySizedBytes(Get32(head + 4));
}

void ReplyGreeting() {
  uint8_t reply[5];
  if (!Receive(reply, sizeof(reply)))
    return PutEnded();
  PutEscaped(reply, sizeof(reply));
}

void ReplyText() {
  uint8_t reply[kRegistryUnits * 2];
  if (!Receive(reply, sizeof(reply)))
    return PutEnded();
  // ASCII is all a refusal could carry; anything else shows as its units.
  for (uint32_t unit = 0; unit < kRegistryUnits; ++unit) {
    const uint16_t value = static_cast<uint16_t>(reply[unit * 2] | reply[unit * 2 + 1] << 8);
    if (value == 0)
      break;
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    PutEscaped(bytes, value < 0x80 ? 1 : 2);
  }
}

// The file's bytes into buffer `slot`; -1 when it cannot be read whole.
ssize_t ReadFile(const char* path, int slot) {
  const int file = open(path == nullptr ? "" : path, O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return -1;
  size_t size = 0;
  for (;;) {
    const ssize_t count = read(file, file_bytes[slot] + size, sizeof(file_bytes[slot]) - size);
    if (count <= 0) {
      close(file);
      return count < 0 || size == sizeof(file_bytes[slot]) ? -1 : static_cast<ssize_t>(size);
    }
    size += static_cast<size_t>(count);
  }
}

bool SendPieces(const uint8_t* bytes, size_t size) {
  for (size_t at = 0; at < size; at += kPiece) {
    if (!Send(bytes + at, size - at < kPiece ? size - at : kPiece))
      return false;
  }
  return true;
}

void Release(char** field) {
  const ssize_t description = ReadFile(field[1], 0);
  const ssize_t signature = ReadFile(field[2], 1);
  if (description < 0 || signature < 0)
    return Put("unreadable");
  Put32(4, static_cast<uint32_t>(description));
  Put32(8, static_cast<uint32_t>(signature));
  if (SendRequest(1100, 8) && SendPieces(file_bytes[0], static_cast<size_t>(description)) &&
      SendPieces(file_bytes[1], static_cast<size_t>(signature))) {
    return ReplyOutcome();
  }
  PutEnded();
}

// Requests of one or two path fields of 260 units and a 4-byte reply.
bool PathRequest(const char* name, char** field) {
  static const struct {
    const char* name;
    uint32_t code;
  } kOnePath[] = {{"DELETE", 1006},
                  {"GET_ATTRIBUTES", 1007},
                  {"CREATE_DIRECTORY", 1008},
                  {"DELETE_TREE", 1010},
                  {"REGISTER_SERVER", 1014}};
  for (const auto& request_kind : kOnePath) {
    if (strcmp(name, request_kind.name) != 0)
      continue;
    PutText(4, kPathUnits, field[1] == nullptr ? "" : field[1]);
    if (SendRequest(request_kind.code, kPathUnits * 2))
      ReplyNumber(false);
    else
      PutEnded();
    return true;
  }
  if (strcmp(name, "MOVE") != 0 && strcmp(name, "COPY") != 0)
    return false;
  PutText(4, kPathUnits, field[1] == nullptr ? "" : field[1]);
  PutText(4 + kPathUnits * 2, kPathUnits, field[2] == nullptr ? "" : field[2]);
  memset(request + 4 + kPathUnits * 4, 0, 8);
  if (SendRequest(name[0] == 'M' ? 1005 : 1016, kPathUnits * 4 + 8))
    ReplyNumber(false);
  else
    PutEnded();
  return true;
}

// The file requests that carry numbers: OPEN, WRITE, READ, CLOSE, SET_FILE_TIME.
bool FileRequest(const char* name, char** field) {
  uint32_t code = 0;
  size_t size = 0;
  if (strcmp(name, "OPEN") == 0) {
    code = 1001;
    size = 12 + kPathUnits * 2;
    Put32(4, Number(field[1]));
    Put32(8, Number(field[2]));
    Put32(12, Number(field[3]));
    PutText(16, kPathUnits, field[4] == nullptr ? "" : field[4]);
  } else if (strcmp(name, "WRITE") == 0) {
    const char* data = field[2] == nullptr ? "" : field[2];
    const size_t data_size = strlen(data) > kMaxData ? kMaxData : strlen(data);
    code = 1002;
    size = 4 + data_size;
    Put32(4, Number(field[1]));
    memcpy(request + 8, data, data_size);
  } else if (strcmp(name, "READ") == 0) {
    code = 1003;
    size = 8;
    Put32(4, Number(field[1]));
    Put32(8, Number(field[2]));
  } else if (strcmp(name, "CLOSE") == 0) {
    code = 1004;
    size = 4;
    Put32(4, Number(field[1]));
  } else if (strcmp(name, "SET_FILE_TIME") == 0) {
    code = 1009;
    size = 28;
    memset(request + 4, 0, 24);
    Put32(28, Number(field[1]));
  } else {
    return false;
  }
  if (!SendRequest(code, size)) {
    PutEnded();
    return true;
  }
  if (code != 1003) {
    ReplyNumber(false);
    return true;
  }
  // READ: the count, then as many bytes.
  uint8_t count[4];
  if (Receive(count, sizeof(count)))
    ReplySizedBytes(Get32(count) > kMaxData ? 0 : Get32(count));
  else
    PutEnded();
  return true;
}

// The requests of 256-unit fields and SET_ATTRIBUTES.
bool RegistryRequest(const char* name, char** field) {
  const char* first = field[1] == nullptr ? "" : field[1];
  const char* second = field[2] == nullptr ? "" : field[2];
  bool sent = false;
  if (strcmp(name, "WRITE_REGISTRY") == 0) {
    PutText(4, kRegistryUnits, first);
    PutText(4 + kRegistryUnits * 2, kRegistryUnits, second);
    PutText(4 + kRegistryUnits * 4, kRegistryUnits, field[3] == nullptr ? "" : field[3]);
    if ((sent = SendRequest(1011, kRegistryUnits * 6)))
      ReplyNumber(false);
  } else if (strcmp(name, "READ_REGISTRY") == 0) {
    PutText(4, kRegistryUnits, first);
    PutText(4 + kRegistryUnits * 2, kRegistryUnits, second);
    if ((sent = SendRequest(1012, kRegistryUnits * 4)))
      ReplyText();
  } else if (strcmp(name, "UNZIP") == 0) {
    PutText(4, kRegistryUnits, first);
    PutText(4 + kRegistryUnits * 2, kRegistryUnits, second);
    if ((sent = SendRequest(1013, kRegistryUnits * 4)))
      ReplyNumber(true);
  } else if (strcmp(name, "SET_ATTRIBUTES") == 0) {
    PutText(4, kAttributesPathUnits, first);
    Put32(4 + kAttributesPathUnits * 2, Number(field[2]));
    if ((sent = SendRequest(1015, kAttributesPathUnits * 2 + 4)))
      ReplyNumber(false);
  } else {
    return false;
  }
  if (!sent)
    PutEnded();
  return true;
}

bool OtherRequest(const char* name, char** field) {
  if (strcmp(name, "GREETING") == 0) {
    memcpy(request + 4, "VLRO1", 5);
    if (SendRequest(1000, 5))
      ReplyGreeting();
    else
      PutEnded();
  } else if (strcmp(name, "FAREWELL") == 0) {
    // No reply: the next request shows what the service made of it.
    memcpy(request + 4, "BYE", 4);
    Put(SendRequest(1999, 4) ? "sent" : ended);
  } else if (strcmp(name, "RAW") == 0) {
    Put(SendRequest(Number(field[1]), 0) ? "sent" : ended);
  } else if (strcmp(name, "RELEASE") == 0) {
    Release(field);
  } else if (strcmp(name, "RELEASE_SIZES") == 0) {
    Put32(4, Number(field[1]));
    Put32(8, Number(field[2]));
    if (SendRequest(1100, 8))
      ReplyOutcome();
    else
      PutEnded();
  } else if (strcmp(name, "STAGE") == 0) {
    // No reply either.
    PutText(4, kPathUnits, field[1] == nullptr ? "" : field[1]);
    PutText(4 + kPathUnits * 2, kPathUnits, field[2] == nullptr ? "" : field[2]);
    Put(SendRequest(1102, kPathUnits * 4) ? "sent" : ended);
  } else if (strcmp(name, "INSTALL") == 0) {
    PutText(4, kPathUnits, field[1] == nullptr ? "" : field[1]);
    if (SendRequest(1101, kPathUnits * 2))
      ReplyOutcome();
    else
      PutEnded();
  } else {
    return false;
  }
  return true;
}

void Carry(char** field) {
  StartLine(field[0]);
  if (!PathRequest(field[0], field) && !FileRequest(field[0], field) &&
      !RegistryRequest(field[0], field) && !OtherRequest(field[0], field)) {
    Put("unknown to the plan");
  }
  EndLine();
}

// Splits the line at tabs in place; the fields not given are null.
void Split(char* line, char** field) {
  for (size_t i = 0; i < kMaxFields; ++i)
    field[i] = nullptr;
  field[0] = line;
  size_t count = 1;
  for (char* at = line; *at != 0; ++at) {
    if (*at == '\t' && count < kMaxFields) {
      *at = 0;
      field[count++] = at + 1;
    }
  }
}

bool Connect(const char* name) {
  const char* folder = getenv("VELLORO_SERVICE_RUNTIME_DIR");
  if (folder == nullptr || *folder == 0)
    folder = "/run/velloro";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t folder_size = strlen(folder);
  const size_t name_size = strlen(name);
  if (folder_size + 1 + name_size >= sizeof(address.sun_path))
    return false;
  memcpy(address.sun_path, folder, folder_size);
  address.sun_path[folder_size] = '/';
  memcpy(address.sun_path + folder_size + 1, name, name_size + 1);
  connection = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (connection < 0)
    return false;
  const timeval timeout{kReplyTimeoutSeconds, 0};
  (void)setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  return connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

int RunPlan(const char* plan_path) {
  const int plan = open(plan_path, O_RDONLY | O_CLOEXEC);
  char result_path[4096];
  if (plan < 0 || strlen(plan_path) + 8 > sizeof(result_path))
    return 2;
  const ssize_t size = read(plan, plan_text, sizeof(plan_text) - 1);
  close(plan);
  if (size <= 0)
    return 2;
  plan_text[size] = 0;
  strcpy(result_path, plan_path);
  strcat(result_path, ".result");
  result_file = open(result_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (result_file < 0)
    return 2;
  char* field[kMaxFields];
  char* line = plan_text;
  bool connected = false;
  while (line != nullptr && *line != 0) {
    char* end = strchr(line, '\n');
    if (end != nullptr)
      *end = 0;
    Split(line, field);
    if (strcmp(field[0], "PIPE") == 0) {
      connected = field[1] != nullptr && Connect(field[1]);
      StartLine("PIPE");
      Put(connected ? "connected" : strerror(errno));
      EndLine();
      if (!connected)
        return 3;
    } else if (connected && *field[0] != 0) {
      Carry(field);
    }
    line = end == nullptr ? nullptr : end + 1;
  }
  char greeting[] = "GREETING";
  char* last[kMaxFields] = {greeting};
  Carry(last);
  return 0;
}

// Runs before the client's own code; the client never gets to its main.
__attribute__((constructor)) void TakeOverTheClient() {
  const char* plan = getenv("VELLORO_HOSTILE_PLAN");
  if (plan == nullptr || *plan == 0)
    return;
  _exit(RunPlan(plan));
}

}  // namespace
