// The piped file manager against the real server in this process: every operation reaches the
// files (or the registry) through the pipe, large reads and writes go in pieces, texts that do
// not fit their fields are refused before anything is sent, and a manager without a server
// fails every operation.

#include "permission_manager/piped_file_management.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "permission_manager/standard_file_management.h"
#include "platform/file_system.h"
#include "platform/file_times.h"
#include "platform/named_event.h"
#include "platform/named_pipe.h"
#include "support/scoped_environment.h"
#include "support/scoped_registry.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"
#include "support/zip_writer.h"

namespace {

using PermissionManager::IClientFileManager;
using PermissionManager::kUnzipCannotOpen;
using PermissionManager::PipedFileManagement;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::TestPipeServer;
using test_support::WriteWholeFile;

constexpr uint32_t kReadWrite = platform::kGenericRead | platform::kGenericWrite;

// Asks the file system directly and not through the pipe, so it checks what the server really did.
bool Exists(const std::string& path) {
  return platform::LookUpPath(path) != platform::PathKind::kMissing;
}

// Bytes that differ from piece to piece, so a lost or repeated piece shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // 7 * 8192 is a multiple of 256, so i * 7 alone would give every piece of 8192 bytes the same
  // content. Adding i / 8192 shifts each piece by one: byte 0 is 0, byte 8192 is 1, byte 16384 is
  // 2. The shift repeats only after 256 pieces.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 8192) & 0xFF);
  return bytes;
}

// The helper libraries lie beside the test programs, and only their ending depends on the
// platform.
std::string HelperLibrary(const std::string& name) {
  return JoinPath(test_support::TestProgramsFolder(),
                  name + (test_support::IsWindows() ? ".dll" : ".so"));
}

// The order of the members matters: the manager needs the server's pipe name when it is built, and
// being last it is destroyed first, so its connection ends while the server still exists.
class PipedFileManagementTest : public testing::Test {
 protected:
  ScopedTempFolder folder_;
  TestPipeServer server_;
  PipedFileManagement manager_{server_.pipe_name()};
};

TEST_F(PipedFileManagementTest, LargeWritesAndReadsGoInPieces) {
  ASSERT_TRUE(manager_.IsConnected());
  // 32 full pieces of 8192 bytes and a last one of 100, so both the repeated and the short piece
  // are covered.
  const std::string bytes = Pattern(256 * 1024 + 100);
  // The folder "sub" does not exist yet: opening the file for creation also has to make its
  // parent. The backslash is part of the manager's path form, so the check below joins the path
  // for the platform instead.
  const std::string path = folder_.File("sub\\big.bin");
  ASSERT_TRUE(manager_.OpenFile(path, kReadWrite, platform::kCreateAlways, 0));
  ASSERT_TRUE(manager_.WriteFile(bytes.data(), static_cast<uint32_t>(bytes.size())));
  // An empty write succeeds and leaves the file's content as it was. The null pointer is allowed
  // because there is nothing to read from it.
  EXPECT_TRUE(manager_.WriteFile(nullptr, 0));
  EXPECT_TRUE(manager_.CloseFile());
  EXPECT_EQ(ReadWholeFile(JoinPath(folder_.File("sub"), "big.bin")), bytes);

  ASSERT_TRUE(manager_.OpenFile(path, platform::kGenericRead, platform::kOpenExisting, 0));
  // Asks for 5000 bytes more than the file has. The read must stop at the end of the file and
  // return the count so far, not fail.
  std::string back(bytes.size() + 5000, '\0');
  EXPECT_EQ(manager_.ReadFile(back.data(), static_cast<uint32_t>(back.size())), bytes.size());
  back.resize(bytes.size());
  EXPECT_TRUE(back == bytes);
  // At the end of the file a further read gives 0, and the connection is still in order.
  EXPECT_EQ(manager_.ReadFile(back.data(), 10), 0u);
}

// The steps build on each other: the refused move must leave both files in place, the copy then
// replaces the content of b, and moving b away is what makes its attributes invalid afterwards.
TEST_F(PipedFileManagementTest, PathOperationsActOnTheFiles) {
  const std::string a = folder_.File("a.txt");
  const std::string b = folder_.File("b.txt");
  WriteWholeFile(a, "alpha");
  WriteWholeFile(b, "beta");
  EXPECT_TRUE(manager_.CreateDirectoryPath(folder_.File("x\\y\\z")));
  EXPECT_TRUE(Exists(JoinPath(JoinPath(folder_.File("x"), "y"), "z")));
  EXPECT_FALSE(manager_.MoveFile(a, b));  // onto an existing file
  EXPECT_TRUE(manager_.CopyFile(a, b));
  EXPECT_EQ(ReadWholeFile(b), "alpha");
  EXPECT_TRUE(manager_.MoveFile(b, folder_.File("x\\moved.txt")));
  EXPECT_EQ(ReadWholeFile(JoinPath(folder_.File("x"), "moved.txt")), "alpha");
  EXPECT_EQ(manager_.GetFileAttributes(b), platform::kInvalidFileAttributes);
  EXPECT_NE(manager_.GetFileAttributes(folder_.File("x")) & platform::kFileAttributeDirectory, 0u);
  EXPECT_TRUE(manager_.SetFileAttributes(a, platform::kFileAttributeReadOnly));
  EXPECT_NE(platform::ReadAttributes(a) & platform::kFileAttributeReadOnly, 0u);
  // Read-only has to come off again before the deletion, which Windows would otherwise refuse.
  EXPECT_TRUE(manager_.SetFileAttributes(a, platform::kFileAttributeNormal));
  EXPECT_TRUE(manager_.DeleteFile(a));
  EXPECT_FALSE(Exists(a));
  // The folder is not empty at this point: it holds y\z and moved.txt, so the whole tree must go.
  EXPECT_TRUE(manager_.DeleteDirectoryTree(folder_.File("x")));
  EXPECT_FALSE(Exists(folder_.File("x")));
}

TEST_F(PipedFileManagementTest, FileTimesReachTheOpenFile) {
  const std::string path = folder_.File("timed.bin");
  ASSERT_TRUE(manager_.OpenFile(path, kReadWrite, platform::kCreateAlways, 0));
  ASSERT_TRUE(manager_.WriteFile("x", 1));
  // A FileTime counts steps of 100 nanoseconds from 1601, and this many make about 418 years. The
  // value lies far from the present, so a time left by the write itself cannot pass for it.
  const platform::FileTime when = 132000000000000000ull;  // 2019
  // The times are set after the last write, because writing would renew the last write time. The
  // file is closed before its facts are read.
  manager_.SetFileTime(0, when, when);
  EXPECT_TRUE(manager_.CloseFile());
  const std::optional<platform::FileFacts> facts = platform::QueryFileFacts(path);
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->last_write, when);
}

TEST_F(PipedFileManagementTest, ASecondOpenClosesTheFirstFile) {
  const std::string first = folder_.File("first.bin");
  const std::string second = folder_.File("second.bin");
  ASSERT_TRUE(manager_.OpenFile(first, kReadWrite, platform::kCreateAlways, 0));
  // There is no CloseFile in between: the manager itself has to give up the first file.
  ASSERT_TRUE(manager_.OpenFile(second, kReadWrite, platform::kCreateAlways, 0));
  // Windows would refuse while the server still held the first one open.
  PermissionManager::StandardFileManagement direct;
  EXPECT_TRUE(direct.DeleteFile(first));
}

TEST_F(PipedFileManagementTest, ManyFilesOneAfterAnother) {
  // More than the fifty a connection can close.
  const std::string path = folder_.File("again.bin");
  WriteWholeFile(path, "again");
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(manager_.OpenFile(path, platform::kGenericRead, platform::kOpenExisting, 0));
    char byte = 0;
    // Reading a byte in each round shows that the number from the open really leads to the file,
    // not only that the open was answered.
    EXPECT_EQ(manager_.ReadFile(&byte, 1), 1u);
    EXPECT_TRUE(manager_.CloseFile());
  }
}

TEST_F(PipedFileManagementTest, RegistryAndArchivesAndLibraries) {
  test_support::ScopedRegistry registry;
  const std::string key = "HKEY_LOCAL_MACHINE\\" + registry.key();
  EXPECT_TRUE(manager_.WriteRegistryValue(key, "Count", "Add REG_DWORD=42"));
  EXPECT_EQ(manager_.ReadRegistryValue(key + "\\Count", "REG_DWORD"), "42");
  // The value exists but has another type, which gives the empty text just like a failed read.
  EXPECT_EQ(manager_.ReadRegistryValue(key + "\\Count", "REG_BINARY"), "");

  const std::string archive = folder_.File("pack.zip");
  WriteWholeFile(archive, test_support::ZipArchive({test_support::ZipFile("bin/a.txt", "one"),
                                                    test_support::ZipFile("b.txt", "two")}));
  // The result is the number of files unpacked. The folder "bin" is not an entry of its own, so it
  // has to be made for a.txt.
  EXPECT_EQ(manager_.Unzip(archive, folder_.File("out")), 2);
  EXPECT_EQ(ReadWholeFile(JoinPath(JoinPath(folder_.File("out"), "bin"), "a.txt")), "one");
  EXPECT_EQ(manager_.Unzip(folder_.File("none.zip"), folder_.File("out")), kUnzipCannotOpen);

  // The server runs in this process, so a library it loads sees the variable set here and writes
  // its trace to that file.
  const test_support::ScopedEnvironment trace("VELLORO_REGISTER_PROBE_FILE",
                                              folder_.File("trace.txt"));
  EXPECT_TRUE(manager_.RegisterServer(HelperLibrary("register_probe")));
  EXPECT_EQ(ReadWholeFile(folder_.File("trace.txt")), "registered\n");
  EXPECT_FALSE(manager_.RegisterServer(HelperLibrary("no_register")));
  // A library that fails to register is an ordinary negative answer and does not cost the
  // connection.
  EXPECT_TRUE(manager_.IsConnected());
}

TEST_F(PipedFileManagementTest, TextsThatDoNotFitAreNotSent) {
  // Cut to its field the path would name "aaa...a" (259 units) beside it: nothing may appear.
  const std::string base = folder_.File("");
  // Fills up to exactly 300 characters whatever the length of the temporary folder's path, which
  // must be shorter than 259 for the cut name to fall inside the last part.
  const std::string too_long = base + std::string(300 - base.size(), 'a');
  const std::string cut = too_long.substr(0, 259);
  EXPECT_FALSE(manager_.OpenFile(too_long, kReadWrite, platform::kCreateAlways, 0));
  // A file under the shortened name would mean that the path had been cut and sent after all.
  EXPECT_FALSE(Exists(cut));
  EXPECT_FALSE(manager_.CreateDirectoryPath(too_long));
  EXPECT_EQ(manager_.GetFileAttributes(too_long), platform::kInvalidFileAttributes);
  // The attributes request has room for 129 units.
  const std::string name = folder_.File(std::string(140, 'b'));
  EXPECT_FALSE(manager_.SetFileAttributes(name, platform::kFileAttributeHidden));
  // Key and value name are short here. Only the action is too long, with 11 + 250 = 261
  // characters.
  EXPECT_FALSE(manager_.WriteRegistryValue("HKEY_LOCAL_MACHINE\\Software", "V",
                                           "Add REG_SZ=" + std::string(250, 'v')));
  // A path that does not fit is reported with the same code as an archive that cannot be opened.
  EXPECT_EQ(manager_.Unzip(too_long, base), kUnzipCannotOpen);
  // Nothing was sent, so the connection is as good as before.
  EXPECT_TRUE(manager_.IsConnected());
  EXPECT_TRUE(manager_.CreateDirectoryPath(folder_.File("fine")));
}

TEST_F(PipedFileManagementTest, AFailedOpenLeavesTheManagerUnusable) {
  EXPECT_FALSE(manager_.OpenFile(folder_.File("missing"), platform::kGenericRead,
                                 platform::kOpenExisting, 0));
  // The server ends the connection instead of answering an OPEN that fails, and the manager does
  // not recover from this: the folder request below fails although its path is good.
  EXPECT_FALSE(manager_.IsConnected());
  EXPECT_FALSE(manager_.CreateDirectoryPath(folder_.File("later")));
}

TEST_F(PipedFileManagementTest, TwoClientsAreServedAtOnce) {
  PipedFileManagement other(server_.pipe_name());
  const std::string a = folder_.File("a.bin");
  const std::string b = folder_.File("b.bin");
  ASSERT_TRUE(manager_.OpenFile(a, kReadWrite, platform::kCreateAlways, 0));
  ASSERT_TRUE(other.OpenFile(b, kReadWrite, platform::kCreateAlways, 0));
  // Each connection has its own table: both hold their file number 1.
  for (int i = 0; i < 20; ++i) {
    // The writes alternate between the connections and differ in letter and length, so data that
    // reached the wrong file would change both results: 20 times "A" and 40 times "B" are
    // expected.
    ASSERT_TRUE(manager_.WriteFile("A", 1));
    ASSERT_TRUE(other.WriteFile("BB", 2));
  }
  EXPECT_TRUE(manager_.CloseFile());
  EXPECT_TRUE(other.CloseFile());
  EXPECT_EQ(ReadWholeFile(a), std::string(20, 'A'));
  EXPECT_EQ(ReadWholeFile(b), std::string(40, 'B'));
}

// Standard managers that fail one chosen WriteFile and one chosen ReadFile, counted from 1 over
// every file the server opens.
struct FailingCalls {
  std::atomic<int> writes{0};
  std::atomic<int> reads{0};
  int failing_write = 0;
  int failing_read = 0;
};

class FailingFileManagement : public PermissionManager::StandardFileManagement {
 public:
  explicit FailingFileManagement(FailingCalls& calls) : calls_(calls) {}

  bool WriteFile(const void* buffer, uint32_t count) override {
    return ++calls_.writes != calls_.failing_write &&
           StandardFileManagement::WriteFile(buffer, count);
  }
  uint32_t ReadFile(void* buffer, uint32_t count) override {
    return ++calls_.reads == calls_.failing_read ? 0
                                                 : StandardFileManagement::ReadFile(buffer, count);
  }
  // One call a piece, each counted.
  void WriteFiles(std::span<const std::span<const uint8_t>> pieces, bool* results) override {
    IClientFileManager::WriteFiles(pieces, results);
  }
  void ReadFiles(std::span<const std::span<uint8_t>> buffers, uint32_t* counts) override {
    IClientFileManager::ReadFiles(buffers, counts);
  }

 private:
  FailingCalls& calls_;
};

class PipedBatchTest : public testing::Test {
 protected:
  ScopedTempFolder folder_;
  FailingCalls calls_;
  TestPipeServer server_{
      {.make_file_manager = [this] { return std::make_unique<FailingFileManagement>(calls_); }}};
  PipedFileManagement manager_{server_.pipe_name()};
};

TEST_F(PipedBatchTest, AFailedMiddlePieceFailsTheWriteAndTheConnectionGoesOn) {
  calls_.failing_write = 5;
  const std::string path = folder_.File("batch.bin");
  const std::string bytes = Pattern(20 * 8192);
  ASSERT_TRUE(manager_.OpenFile(path, kReadWrite, platform::kCreateAlways, 0));
  // Piece 5 of 20 fails; pieces after it were on their way and may have been written.
  EXPECT_FALSE(manager_.WriteFile(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_GE(calls_.writes.load(), 5);
  // Every reply was read: the next requests get their own.
  EXPECT_TRUE(manager_.IsConnected());
  EXPECT_TRUE(manager_.WriteFile("tail", 4));
  EXPECT_TRUE(manager_.CloseFile());
  EXPECT_EQ(manager_.GetFileAttributes(folder_.File("missing")), platform::kInvalidFileAttributes);
  EXPECT_NE(manager_.GetFileAttributes(path), platform::kInvalidFileAttributes);
  const std::string written = ReadWholeFile(path);
  EXPECT_TRUE(written.starts_with(bytes.substr(0, 4 * 8192)));
  EXPECT_TRUE(written.ends_with("tail"));
}

TEST_F(PipedBatchTest, AFailedMiddleReadEndsTheReadThereAndTheConnectionGoesOn) {
  calls_.failing_read = 3;
  const std::string path = folder_.File("batch.bin");
  const std::string bytes = Pattern(8 * 8192);
  WriteWholeFile(path, bytes);
  ASSERT_TRUE(manager_.OpenFile(path, platform::kGenericRead, platform::kOpenExisting, 0));
  // The third piece comes back empty: the read ends after two, as one request at a time did.
  std::string back(bytes.size(), '\0');
  ASSERT_EQ(manager_.ReadFile(back.data(), static_cast<uint32_t>(back.size())), 2 * 8192u);
  EXPECT_TRUE(back.substr(0, 2 * 8192) == bytes.substr(0, 2 * 8192));
  // The pieces asked for after it brought bytes that were dropped: the file now reads as ended.
  EXPECT_GT(calls_.reads.load(), 3);
  EXPECT_EQ(manager_.ReadFile(back.data(), 8192), 0u);
  // The connection is in step; opened again, the file reads whole.
  EXPECT_NE(manager_.GetFileAttributes(path), platform::kInvalidFileAttributes);
  ASSERT_TRUE(manager_.OpenFile(path, platform::kGenericRead, platform::kOpenExisting, 0));
  std::string again(bytes.size() + 1, '\0');
  EXPECT_EQ(manager_.ReadFile(again.data(), static_cast<uint32_t>(again.size())), bytes.size());
  again.resize(bytes.size());
  EXPECT_TRUE(again == bytes);
}

// Each operation reports the missing server by its own failure value: false, invalid attributes,
// an empty text or the unzip code.
TEST(PipedFileManagement, WithoutAServerEveryOperationFails) {
  PipedFileManagement manager("\\\\.\\pipe\\VelloroNobodyListens48213");
  ScopedTempFolder folder;
  EXPECT_FALSE(manager.IsConnected());
  EXPECT_FALSE(manager.OpenFile(folder.File("f"), kReadWrite, platform::kCreateAlways, 0));
  EXPECT_FALSE(manager.CreateDirectoryPath(folder.File("d")));
  EXPECT_FALSE(Exists(folder.File("d")));
  EXPECT_EQ(manager.GetFileAttributes(folder.path()), platform::kInvalidFileAttributes);
  EXPECT_EQ(manager.ReadRegistryValue("HKEY_CURRENT_USER\\Software\\X", "REG_SZ"), "");
  EXPECT_EQ(manager.Unzip(folder.File("a.zip"), folder.path()), kUnzipCannotOpen);
  // An empty write has nothing to send, so it succeeds even without a connection.
  EXPECT_TRUE(manager.WriteFile(nullptr, 0));
  EXPECT_TRUE(manager.CloseFile());  // nothing held
}

// A server that answers every greeting with one letter changed.
TEST(PipedFileManagement, AWrongGreetingLeavesTheManagerUnconnected) {
  ScopedTempFolder folder;
  const std::string run = folder.File("run");
  std::filesystem::create_directory(std::filesystem::u8path(run));
  std::filesystem::permissions(std::filesystem::u8path(run), std::filesystem::perms::owner_all);
  // Set before the listener and the manager start, and kept until the test ends, so both see the
  // same folder.
  test_support::ScopedEnvironment service_folder("VELLORO_SERVICE_RUNTIME_DIR", run);
  const std::string pipe_name = "\\\\.\\pipe\\" + test_support::UniqueName("VelloroOdd");
  const std::string stop_name = test_support::UniqueName("VelloroOddStop");
  platform::NamedEvent::Outcome outcome{};
  platform::NamedEvent stop = platform::NamedEvent::CreateOrOpen(stop_name, outcome);
  std::atomic<int> greetings{0};
  // The thread uses the pipe name, the event and the counter by reference, so it must be joined
  // before they go out of scope. It returns as soon as Accept reports anything but a connection,
  // as after the stop event.
  std::thread server([&] {
    platform::PipeServer listener(pipe_name);
    for (;;) {
      platform::PipeAccept accepted = listener.Accept(stop);
      if (accepted.outcome != platform::PipeAcceptOutcome::kConnected)
        return;
      uint8_t request[4 + PermissionManager::kGreetingSize];
      // One connection is served at a time, until its client leaves and the read fails. Only then
      // does the loop return to Accept, where the stop event is noticed.
      while (accepted.connection.ReadExact(request, sizeof(request))) {
        ++greetings;
        const std::string odd = "VLRO2";
        (void)accepted.connection.Write(
            {{reinterpret_cast<const uint8_t*>(odd.data()), odd.size()}});
      }
    }
  });
  // The thread may not have created its pipe yet, and a manager built too early would fail for the
  // wrong reason.
  while (!platform::WaitForPipe(pipe_name, 100))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Greetings counted up to here do not come from the manager, so they are subtracted at the end.
  const int probes = greetings.load();
  {
    // The inner block destroys the manager before the stop event is set. A connection it still
    // held would keep the server in its read loop, and the join would wait for it.
    PipedFileManagement manager(pipe_name);
    EXPECT_FALSE(manager.IsConnected());
    EXPECT_FALSE(manager.OpenFile(folder.File("f"), kReadWrite, platform::kCreateAlways, 0));
  }
  EXPECT_TRUE(stop.Set());
  server.join();
  // Read after the join, so the count is final. Building the manager and the two calls on it make
  // exactly three greetings together, and a change in how often it tries shows here.
  EXPECT_EQ(greetings.load() - probes, 3);
}

}  // namespace
