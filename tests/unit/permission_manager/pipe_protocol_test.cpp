// The pipe's requests as raw bytes against the real server in this process, through a real
// pipe (a Unix socket on Linux): what each answers, and which ones end the connection.

#include "permission_manager/pipe_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "permission_manager/standard_file_management.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"
#include "support/scoped_registry.h"
#include "support/small_volume.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"
#include "support/text.h"

namespace {

using namespace PermissionManager;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::TestPipeServer;
using test_support::WriteWholeFile;

// The value's own four bytes in this machine's byte order, with no conversion: client and server
// run in this process, so both sides read them alike. Codes, file numbers, byte counts and results
// in the expected replies are built this way.
std::string Number(uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Joins the 4-byte code and the payload's bytes exactly as they lie in memory. The payload must
// therefore be a plain struct without pointers, laid out as the server reads it.
template <typename Payload>
std::string Request(PipeRequest code, const Payload& payload) {
  return Number(static_cast<uint32_t>(code)) +
         std::string(reinterpret_cast<const char*>(&payload), sizeof(payload));
}

std::string Greeting() {
  return Number(static_cast<uint32_t>(PipeRequest::kGreeting)) + std::string(kGreeting);
}

// The empty braces zero the path field before the text is encoded into it. A path longer than the
// field is cut by EncodeTextField, not reported, so callers pass short ones.
std::string Open(const std::string& path, uint32_t access, uint32_t disposition) {
  OpenPayload payload{access, disposition, platform::kFileAttributeNormal, {}};
  EncodeTextField(path, payload.path);
  return Request(PipeRequest::kOpen, payload);
}

std::string OpenForReading(const std::string& path) {
  return Open(path, platform::kGenericRead, platform::kOpenExisting);
}

// Enough for a whole CLOSE. For WRITE it is only the head, and the data has to follow, either
// appended to this string or in a write of its own.
std::string OnFile(PipeRequest code, uint32_t number) {
  return Request(code, FileNumberPayload{number});
}

std::string Read(uint32_t number, uint32_t count) {
  return Request(PipeRequest::kRead, ReadPayload{number, count});
}

std::string WriteOf(uint32_t number, const std::string& data) {
  return OnFile(PipeRequest::kWrite, number) + data;
}

std::string OnPath(PipeRequest code, const std::string& path) {
  PathPayload payload{};
  EncodeTextField(path, payload.path);
  return Request(code, payload);
}

// One request, sent as one write, and the reply it gets before the next is sent: the client
// writes nothing more until it has its answer (the server flushes each reply, which waits for
// the client to read it).
struct Step {
  std::string request;
  std::string reply;
};
using Steps = std::vector<Step>;

// A list of one step, so that a case can be put together with operator+ from opens and single
// requests.
Steps Steps1(std::string request, std::string reply) {
  return {{std::move(request), std::move(reply)}};
}

// Steps is only another name for a std::vector, so this operator is found through its element type
// Step. `first` is taken by value: the sum grows a copy and the operands stay as they were.
Steps operator+(Steps first, const Steps& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// `count` OPENs of `path`, answered 1 to `count`.
Steps Opens(const std::string& request, uint32_t count) {
  // The files are left open, so the numbers climb: a count of 2 expects the replies 1 and 2. This
  // holds only on a connection that has opened nothing before.
  Steps steps;
  for (uint32_t number = 1; number <= count; ++number)
    steps.push_back({request, std::string(reinterpret_cast<const char*>(&number), 4)});
  return steps;
}

// What the server answers on a fresh, greeted connection: the replies to the steps, up to the
// first that does not come, and whether the connection still serves afterwards.
struct Answer {
  std::string reply;
  bool serving = false;
};

// Greets on a new connection, then sends the steps one by one. A step with an empty reply is only
// written, so a connection dropped by such a request goes unnoticed until the closing greeting.
// For OPEN followed by a READ of 8193 bytes, the answer holds just the number 1 and `serving` is
// false.
Answer Ask(const std::string& pipe_name, const Steps& steps) {
  platform::PipeConnection pipe = platform::PipeConnection::Connect(pipe_name);
  EXPECT_TRUE(pipe.IsOpen());
  char greeting[kGreetingSize];
  const std::string hello = Greeting();
  EXPECT_TRUE(pipe.Write({{reinterpret_cast<const uint8_t*>(hello.data()), hello.size()}}));
  EXPECT_TRUE(pipe.ReadExact(greeting, sizeof(greeting)));
  Answer answer;
  for (const Step& step : steps) {
    // Only the length of the expected reply is used here. The bytes that really arrive are
    // returned, and comparing them is left to the caller.
    std::string reply(step.reply.size(), '\0');
    if (!pipe.Write(
            {{reinterpret_cast<const uint8_t*>(step.request.data()), step.request.size()}}) ||
        (!reply.empty() && !pipe.ReadExact(reply.data(), reply.size()))) {
      // The marker makes the answer differ from the expected replies even where the lost reply was
      // the last one. Later steps are not sent.
      answer.reply += "(the connection ended)";
      break;
    }
    answer.reply += reply;
  }
  // A greeting after the requests tells whether the server still listens to this connection.
  char again[kGreetingSize];
  // Comparing the bytes matters as much as receiving them: if an earlier reply was longer than its
  // step expected, the surplus would be read here in place of the greeting, and `serving` would
  // come out false.
  answer.serving = pipe.Write({{reinterpret_cast<const uint8_t*>(hello.data()), hello.size()}}) &&
                   pipe.ReadExact(again, sizeof(again)) &&
                   std::string(again, sizeof(again)) == std::string(kGreeting);
  return answer;
}

// Members are destroyed in reverse order, so the server goes before the folder that holds the
// files it opened.
class PipeProtocolTest : public testing::Test {
 protected:
  std::string FileOf(size_t size, const std::string& name = "file.bin") {
    const std::string path = folder_.File(name);
    WriteWholeFile(path, std::string(size, 'x'));
    return path;
  }

  ScopedTempFolder folder_;
  TestPipeServer server_;
};

// Each case gets its own connection through Ask, so its file numbers start again at 1 and a
// request that ends one connection cannot disturb the next case.
TEST_F(PipeProtocolTest, RequestsAndTheirReplies) {
  // More than one full read and less than two: 9000 - 8192 leaves 808 bytes for the second READ.
  const std::string file = FileOf(9000);
  const std::string open = OpenForReading(file);
  const std::string missing = folder_.File("missing.bin");
  const std::string page(kMaxPipeData, 'x');
  struct Case {
    const char* what;
    Steps steps;
    bool serving;  // afterwards
  };
  // An empty reply means that the server sends nothing, and `serving` then tells a dropped
  // connection from a request that was passed over. A file number outside the table ends the
  // connection, while closing a file twice only answers 0. SET_FILE_TIME looks at the low 8 bits:
  // 0x101 & 0xFF is 1, the open file, but 0x100 & 0xFF is 0, which is refused like READ on file 0.
  // CLOSE accepts numbers up to 50, so the 51st open file can be opened but not closed.
  const Case cases[] = {
      {"greeting", Steps1(Greeting(), std::string(kGreeting)), true},
      {"unknown code below the range", Steps1(Number(999), ""), false},
      {"unknown code after COPY", Steps1(Number(1017), ""), false},
      {"unknown code before FAREWELL", Steps1(Number(1998), ""), false},
      {"unknown code above the range", Steps1(Number(2000), ""), false},
      {"OPEN of a missing file for reading", Steps1(OpenForReading(missing), ""), false},
      {"two OPENs get 1 and 2", Opens(open, 2), true},
      {"READ of 8192 bytes, then of what is left",
       Opens(open, 1) + Steps1(Read(1, 8192), Number(8192) + page) +
           Steps1(Read(1, 8192), Number(808) + std::string(808, 'x')),
       true},
      {"READ of 8193 bytes", Opens(open, 1) + Steps1(Read(1, 8193), ""), false},
      {"READ on file 0", Opens(open, 1) + Steps1(Read(0, 1), ""), false},
      {"READ beyond the table", Opens(open, 1) + Steps1(Read(2, 1), ""), false},
      {"WRITE without a file", Steps1(OnFile(PipeRequest::kWrite, 1) + "data", ""), false},
      {"CLOSE of an open file, then again",
       Opens(open, 1) + Steps1(OnFile(PipeRequest::kClose, 1), Number(1)) +
           Steps1(OnFile(PipeRequest::kClose, 1), Number(0)),
       true},
      {"CLOSE of file 50", Opens(open, 50) + Steps1(OnFile(PipeRequest::kClose, 50), Number(1)),
       true},
      {"CLOSE of file 51", Opens(open, 51) + Steps1(OnFile(PipeRequest::kClose, 51), ""), false},
      {"SET_FILE_TIME names its file by the low 8 bits",
       Opens(open, 1) +
           Steps1(Request(PipeRequest::kSetFileTime, FileTimePayload{0, 0, 0, 0x101}), Number(1)),
       true},
      {"SET_FILE_TIME on file 0x100",
       Opens(open, 1) +
           Steps1(Request(PipeRequest::kSetFileTime, FileTimePayload{0, 0, 0, 0x100}), ""),
       false},
      {"GET_ATTRIBUTES of a missing path",
       Steps1(OnPath(PipeRequest::kGetAttributes, missing),
              Number(platform::kInvalidFileAttributes)),
       true},
      {"FAREWELL with other bytes", Steps1(Number(1999) + std::string("BYE!", 4), ""), true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::string expected;
    for (const Step& step : test.steps)
      expected += step.reply;
    const Answer answer = Ask(server_.pipe_name(), test.steps);
    // The sizes are compared first because they print readably. The contents go through
    // EXPECT_TRUE, which keeps thousands of raw bytes out of a failure message.
    EXPECT_EQ(answer.reply.size(), expected.size());
    EXPECT_TRUE(answer.reply == expected);
    EXPECT_EQ(answer.serving, test.serving);
  }
  // The FAREWELL with other bytes is among the cases, and it must not have counted as a farewell.
  EXPECT_TRUE(server_.Farewells().empty());
}

// OPEN is the first request here: the server answers it without a greeting before it.
TEST_F(PipeProtocolTest, WriteTakesTheDataOfOneWrite) {
  const std::string path = folder_.File("written.bin");
  platform::PipeConnection pipe = platform::PipeConnection::Connect(server_.pipe_name());
  const std::string open =
      Open(path, platform::kGenericRead | platform::kGenericWrite, platform::kCreateAlways);
  ASSERT_TRUE(pipe.Write({{reinterpret_cast<const uint8_t*>(open.data()), open.size()}}));
  uint32_t number = 0;
  ASSERT_TRUE(pipe.ReadExact(&number, sizeof(number)));
  EXPECT_EQ(number, 1u);
  const std::string data(kMaxPipeData, 'd');
  const uint32_t code = static_cast<uint32_t>(PipeRequest::kWrite);
  const FileNumberPayload file{1};
  // Code and file number leave together in one write, and the data follows in a second one. No
  // reply is read in between, since the server answers only once it has the data.
  ASSERT_TRUE(pipe.Write({{reinterpret_cast<const uint8_t*>(&code), sizeof(code)},
                          {reinterpret_cast<const uint8_t*>(&file), sizeof(file)}}));
  ASSERT_TRUE(pipe.Write({{reinterpret_cast<const uint8_t*>(data.data()), data.size()}}));
  uint32_t written = 0;
  ASSERT_TRUE(pipe.ReadExact(&written, sizeof(written)));
  // The reply is a result, not a byte count: it is 1 although 8192 bytes were sent.
  EXPECT_EQ(written, 1u);
  const std::string close = OnFile(PipeRequest::kClose, 1);
  ASSERT_TRUE(pipe.Write({{reinterpret_cast<const uint8_t*>(close.data()), close.size()}}));
  // Waiting for the reply to CLOSE makes sure the server has handled it before the file is read
  // back. Its value is not compared.
  ASSERT_TRUE(pipe.ReadExact(&written, sizeof(written)));
  EXPECT_EQ(ReadWholeFile(path), data);
}

// Requests written together, as the client gathers them, are served as if written one by one:
// each WRITE takes its own 8 KiB (the short one comes last), and the replies, which the server
// may gather too, come in order.
TEST_F(PipeProtocolTest, RequestsGatheredInOneWriteAreServedOneByOne) {
  std::string data;
  for (char letter = 'a'; letter < 'h'; ++letter)
    data += std::string(kMaxPipeData, letter);
  data += std::string(100, 'z');
  const auto bytes = [](const std::string& text) {
    return platform::ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  };
  platform::PipeConnection pipe = platform::PipeConnection::Connect(server_.pipe_name());
  uint32_t number = 0;
#ifdef _WIN32
  // One WRITE at a time may go ahead of its reply on Windows: only the READs are gathered.
  const std::string path = folder_.File("gathered.bin");
  WriteWholeFile(path, data);
#else
  const std::string path = folder_.File("gathered.bin");
  const std::string create =
      Open(path, platform::kGenericRead | platform::kGenericWrite, platform::kCreateAlways);
  ASSERT_TRUE(pipe.Write({bytes(create)}));
  ASSERT_TRUE(pipe.ReadExact(&number, sizeof(number)));
  std::string writes;
  for (size_t at = 0; at < data.size(); at += kMaxPipeData)
    writes += WriteOf(number, data.substr(at, kMaxPipeData));
  ASSERT_LE(writes.size(), platform::PipeMessageBytes());
  ASSERT_TRUE(pipe.Write({bytes(writes)}));
  std::string flags(8 * sizeof(uint32_t), '\0');
  ASSERT_TRUE(pipe.ReadExact(flags.data(), flags.size()));
  std::string all_written;
  for (int i = 0; i < 8; ++i)
    all_written += Number(1);
  EXPECT_TRUE(flags == all_written);
  ASSERT_TRUE(pipe.Write({bytes(OnFile(PipeRequest::kClose, number))}));
  ASSERT_TRUE(pipe.ReadExact(&number, sizeof(number)));
  EXPECT_EQ(ReadWholeFile(path), data);
  // A write larger than one message is refused before anything is sent.
  const std::string too_long(platform::PipeMessageBytes() + 1, 'x');
  EXPECT_FALSE(pipe.Write({bytes(too_long)}));
#endif
  ASSERT_TRUE(pipe.Write({bytes(OpenForReading(path))}));
  ASSERT_TRUE(pipe.ReadExact(&number, sizeof(number)));
  std::string reads;
  for (int i = 0; i < 9; ++i)
    reads += Read(number, kMaxPipeData);
  ASSERT_TRUE(pipe.Write({bytes(reads)}));
  std::string back;
  for (int i = 0; i < 9; ++i) {
    uint32_t count = 0;
    ASSERT_TRUE(pipe.ReadExact(&count, sizeof(count)));
    std::string piece(count, '\0');
    ASSERT_TRUE(count == 0 || pipe.ReadExact(piece.data(), count));
    EXPECT_EQ(count, i < 7 ? kMaxPipeData : i == 7 ? 100u : 0u);
    back += piece;
  }
  EXPECT_TRUE(back == data);
  const std::string hello = Greeting();
  char again[kGreetingSize];
  ASSERT_TRUE(pipe.Write({bytes(hello)}));
  ASSERT_TRUE(pipe.ReadExact(again, sizeof(again)));
  EXPECT_EQ(std::string(again, sizeof(again)), std::string(kGreeting));
}

TEST_F(PipeProtocolTest, SetAttributesAppliesTheLowEightBits) {
  const std::string file = FileOf(1);
  // 0x101 is read-only (0x1) together with 0x100, and cutting it to 8 bits leaves 0x1.
  SetAttributesPayload payload{{}, 0x101};
  EncodeTextField(file, payload.path);
  const Answer answer =
      Ask(server_.pipe_name(), Steps1(Request(PipeRequest::kSetAttributes, payload), Number(1)));
  EXPECT_TRUE(answer.reply == Number(1));
  // Read-only, and not FILE_ATTRIBUTE_TEMPORARY (0x100).
  EXPECT_EQ(platform::ReadAttributes(file) & 0x101u, 0x1u);
  (void)platform::WriteAttributes(file, platform::kFileAttributeNormal);
}

TEST_F(PipeProtocolTest, ReadRegistryAnswersWithTheWholeField) {
  test_support::ScopedRegistry registry;
  const std::string key = "HKEY_CURRENT_USER\\" + registry.key();
  WriteRegistryPayload write{};
  EncodeTextField(key, write.key_path);
  EncodeTextField("Path", write.value_name);
  EncodeTextField("Add REG_SZ=C:\\Vendor", write.action);
  ReadRegistryPayload read{};
  EncodeTextField(key + "\\Path", read.value_path);
  EncodeTextField("REG_SZ", read.type);
  const Answer answer = Ask(
      server_.pipe_name(),
      Steps1(Request(PipeRequest::kWriteRegistry, write), Number(1)) +
          Steps1(Request(PipeRequest::kReadRegistry, read), std::string(sizeof(TextReply), '?')));
  // This has to stop the test on a mismatch, because the copy below reads a full TextReply from
  // behind the first four bytes.
  ASSERT_EQ(answer.reply.size(), 4 + sizeof(TextReply));
  EXPECT_TRUE(answer.reply.substr(0, 4) == Number(1));
  TextReply text{};
  std::memcpy(&text, answer.reply.data() + 4, sizeof(text));
  EXPECT_EQ(DecodeTextField(text.text), "C:\\Vendor");
  // All 512 bytes were read: the greeting after it answers cleanly.
  EXPECT_TRUE(answer.serving);
}

TEST_F(PipeProtocolTest, FarewellEndsTheTemporaryServer) {
  const Answer answer = Ask(server_.pipe_name(), Steps1(Number(1999) + std::string(kFarewell), ""));
  EXPECT_FALSE(answer.serving);
  EXPECT_EQ(server_.Farewells(), std::vector<uint32_t>{kFarewellExitCode});
}

// A standard manager whose GET_ATTRIBUTES of one path waits until the test lets it go on.
class HeldFileManagement final : public StandardFileManagement {
 public:
  HeldFileManagement(std::string held_path, std::shared_future<void> released)
      : held_path_(std::move(held_path)), released_(std::move(released)) {}

  uint32_t GetFileAttributes(const std::string& path) override {
    if (path == held_path_)
      released_.wait();
    return StandardFileManagement::GetFileAttributes(path);
  }

 private:
  std::string held_path_;
  std::shared_future<void> released_;
};

// Requests sent back to back while the server is held in a request before them all reach it
// together: it takes them in at once and carries out the WRITEs and READs that follow each
// other on one file together. Each must still get the reply, and leave the files, as it does
// one at a time.
class PipeGroupTest : public testing::Test {
 protected:
  // The replies to `group` on a fresh connection, after `setup` has been answered one at a
  // time and `between` has run: ahead, the group is sent in one go behind a GET_ATTRIBUTES
  // that holds the server until all of it is on its way; otherwise a request at a time behind
  // one that does not wait; the replies up to the first that does not come. Afterwards whether
  // the connection still serves.
  Answer Replies(const Steps& setup, const Steps& group, const std::function<void()>& between,
                 bool ahead) {
    platform::PipeConnection pipe = platform::PipeConnection::Connect(server_.pipe_name());
    EXPECT_TRUE(pipe.IsOpen());
    const auto send = [&pipe](const std::string& bytes) {
      return pipe.Write({{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}});
    };
    const auto receive = [&pipe](size_t size, Answer& answer) {
      std::string reply(size, '\0');
      if (size > 0 && !pipe.ReadExact(reply.data(), size))
        return false;
      answer.reply += reply;
      return true;
    };
    Answer answer;
    for (const Step& step : Steps1(Greeting(), std::string(kGreeting)) + setup) {
      EXPECT_TRUE(send(step.request));
      EXPECT_TRUE(receive(step.reply.size(), answer));
    }
    between();
    answer.reply.clear();
    const Steps held = Steps1(OnPath(PipeRequest::kGetAttributes, ahead ? held_ : not_held_),
                              Number(platform::kInvalidFileAttributes));
    for (const Step& step : held + group) {
      EXPECT_TRUE(send(step.request));
      // One at a time, nothing goes after a request that gets no reply: the server may have
      // closed the connection by then, and a send would fail or not.
      if (!ahead && (step.reply.empty() || !receive(step.reply.size(), answer)))
        break;
    }
    if (ahead) {
      release_.set_value();
      for (const Step& step : held + group) {
        if (!receive(step.reply.size(), answer))
          break;
      }
    }
    answer.serving = send(Greeting()) && receive(kGreetingSize, answer);
    return answer;
  }

  ScopedTempFolder folder_;
  const std::string held_ = folder_.File("held");
  const std::string not_held_ = folder_.File("not held");
  std::promise<void> release_;
  const std::shared_future<void> released_ = release_.get_future().share();
  TestPipeServer server_{{.make_file_manager = [this] {
    return std::make_unique<HeldFileManagement>(held_, released_);
  }}};
};

TEST_F(PipeGroupTest, AFailingRequestInTheMiddleGetsTheReplyItGetsAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows server reads no request ahead of a reply";
#endif
  const std::string missing = Number(platform::kInvalidFileAttributes);
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "sent ahead" : "one at a time");
    const std::string prefix = ahead ? "ahead " : "alone ";
    const std::string written = folder_.File(prefix + "written.bin");
    const std::string closed = folder_.File(prefix + "closed.bin");
    const std::string read = folder_.File(prefix + "read.bin");
    WriteWholeFile(read, std::string(9000, 'x'));
    const uint32_t kReadWrite = platform::kGenericRead | platform::kGenericWrite;
    const Steps setup = Steps1(Open(written, kReadWrite, platform::kCreateAlways), Number(1)) +
                        Steps1(Open(closed, kReadWrite, platform::kCreateAlways), Number(2)) +
                        Steps1(OnFile(PipeRequest::kClose, 2), Number(1)) +
                        Steps1(OpenForReading(read), Number(3));
    // The file read grows after its opening: a READ that starts before the size taken then
    // reads on, one that starts beyond it reads nothing.
    const auto grow = [&read] {
      WriteWholeFile(read, std::string(9000, 'x') + std::string(30000, 'y'));
    };
    const Steps group =
        Steps1(WriteOf(1, std::string(1000, 'a')), Number(1)) +
        Steps1(WriteOf(1, std::string(kMaxPipeData, 'b')), Number(1)) +
        Steps1(WriteOf(2, std::string(1000, 'c')), Number(0)) +  // closed
        Steps1(WriteOf(1, std::string(1000, 'd')), Number(1)) +
        Steps1(WriteOf(1, std::string(1000, 'e')), Number(1)) +
        Steps1(Read(3, 8192), Number(8192) + std::string(8192, 'x')) +
        Steps1(Read(3, 8192), Number(8192) + std::string(808, 'x') + std::string(7384, 'y')) +
        Steps1(Read(3, 8192), Number(0)) + Steps1(Read(3, 100), Number(0)) +
        Steps1(WriteOf(1, std::string(500, 'f')), Number(1)) +
        Steps1(OnPath(PipeRequest::kGetAttributes, folder_.File("missing")), missing) +
        Steps1(WriteOf(1, std::string(500, 'g')), Number(1)) +
        Steps1(WriteOf(9, "beyond the table"), "") +  // ends the connection
        Steps1(WriteOf(1, std::string(500, 'h')), "");
    std::string expected = missing;
    for (const Step& step : group)
      expected += step.reply;
    const Answer answer = Replies(setup, group, grow, ahead);
    EXPECT_EQ(answer.reply.size(), expected.size());
    EXPECT_TRUE(answer.reply == expected);
    EXPECT_FALSE(answer.serving);
    EXPECT_TRUE(ReadWholeFile(written) == std::string(1000, 'a') + std::string(kMaxPipeData, 'b') +
                                              std::string(1000, 'd') + std::string(1000, 'e') +
                                              std::string(500, 'f') + std::string(500, 'g'));
    EXPECT_EQ(ReadWholeFile(closed), "");
  }
}

// A disk that fills in the middle of WRITEs carried out together: the write of them all comes
// short inside the third, which fails then as it does alone, and so does the fourth.
TEST_F(PipeGroupTest, AWriteThatComesShortIsSplitBackIntoTheRepliesOfItsRequests) {
#ifdef _WIN32
  GTEST_SKIP() << "the Windows server reads no request ahead of a reply";
#endif
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "sent ahead" : "one at a time");
    const std::string disk = folder_.File(ahead ? "ahead disk" : "alone disk");
    std::filesystem::create_directory(std::filesystem::u8path(disk));
    const test_support::SmallVolume volume(disk, 16);
    if (!volume.mounted())
      GTEST_SKIP() << volume.reason();
    const std::string file = disk + "/full.bin";
    const Steps setup = Steps1(
        Open(file, platform::kGenericRead | platform::kGenericWrite, platform::kCreateAlways),
        Number(1));
    Steps group;
    for (const char letter : {'a', 'b', 'c', 'd'})
      group = group + Steps1(WriteOf(1, std::string(6000, letter)), Number(letter < 'c'));
    group = group + Steps1(OnFile(PipeRequest::kClose, 1), Number(1));
    std::string expected = Number(platform::kInvalidFileAttributes);
    for (const Step& step : group)
      expected += step.reply;
    const Answer answer = Replies(
        setup, group, [] {}, ahead);
    EXPECT_TRUE(answer.reply == expected + std::string(kGreeting));
    EXPECT_TRUE(answer.serving);
    EXPECT_TRUE(ReadWholeFile(file) ==
                std::string(6000, 'a') + std::string(6000, 'b') + std::string(16384 - 12000, 'c'));
  }
}

TEST(PipeTextField, CutsToTheFieldAndKeepsItsTerminator) {
  // 3 + 297 gives 300 units. The path field has 260 and keeps 259 beside its terminator, while the
  // attributes field keeps 129.
  const std::string long_path = "C:\\" + std::string(297, 'a');
  PathPayload path{};
  EncodeTextField(long_path, path.path);
  EXPECT_EQ(DecodeTextField(path.path), long_path.substr(0, 259));
  SetAttributesPayload attributes{{}, 0};
  EncodeTextField(long_path, attributes.path);
  EXPECT_EQ(DecodeTextField(attributes.path), long_path.substr(0, 129));
  // A field without a terminator is read to its end, never beyond.
  std::fill(std::begin(path.path), std::end(path.path), u'b');
  EXPECT_EQ(DecodeTextField(path.path), std::string(260, 'b'));
  EXPECT_TRUE(FitsTextField(std::string(259, 'a'), kPathUnits));
  EXPECT_FALSE(FitsTextField(std::string(260, 'a'), kPathUnits));
  // A zero inside the text would end it early when decoded, so it does not fit at any length. The
  // explicit 3 is needed for the string to hold more than "a".
  EXPECT_FALSE(FitsTextField(std::string("a\0b", 3), kPathUnits));
  // Units, not bytes: "\u20ac" is three bytes and one unit.
  std::string euros;
  // 129 signs are 387 bytes but 129 units, which just leaves room for the terminator. One more
  // sign is too many.
  for (int i = 0; i < 129; ++i)
    euros += "\xE2\x82\xAC";
  EXPECT_TRUE(FitsTextField(euros, kAttributesPathUnits));
  EXPECT_FALSE(FitsTextField(euros + "\xE2\x82\xAC", kAttributesPathUnits));
}

}  // namespace
