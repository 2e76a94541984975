#include "log/client_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "log/system_error_text.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/harness_window.h"
#include "platform/internet.h"
#include "support/captured_log.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"
#include "support/text.h"

namespace clientlog {
namespace {

using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;

// No permission manager answers on this number.
constexpr uint32_t kUnusedPermissionManager = 48213;

// The opening block of a log whose factory finds no pipe. It is an array, not a pointer, because
// Entries() takes its length from sizeof.
constexpr char kInactivePreamble[] =
    "Logging started\r\n"
    "\r\nPermission Manager Service is inactive.\r\n"
    "\tIt is highly recommended that your deployment install the Permission Manager Service.\r\n"
    "\tThis service will allow restricted (non-admin) users to update your software.\r\n"
    "\tTo install use the /PermissionManagerInstall command-line flag.\r\n\r\n";

bool Exists(const std::string& path) {
  return std::filesystem::exists(std::filesystem::u8path(path));
}

// The file's text after its byte-order mark, which must be there.
std::string LogText(const std::string& path) {
  // The raw bytes are checked before decoding, which could hide a lost mark or half a UTF-16 unit.
  // These checks do not stop the test, and substr(0, 2) is valid for a shorter file too.
  const std::string bytes = ReadWholeFile(path);
  EXPECT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes.size() % 2, 0u) << "a code unit was cut";
  return test_support::LogFileText(path);
}

class ClientLogTest : public testing::Test {
 protected:
  // Declared before path_, whose initializer asks it for a file name.
  ScopedTempFolder folder_;
  std::string path_ = folder_.File("client.log");
  PermissionManager::FileManagerFactory factory_{kUnusedPermissionManager};

  // The entries written after the opening block.
  std::string Entries() {
    const std::string text = LogText(path_);
    // With position 0, rfind can match only at the start, so this is a prefix test.
    if (text.rfind(kInactivePreamble, 0) != 0) {
      ADD_FAILURE() << "unexpected opening block: " << text;
      return text;
    }
    // sizeof counts the terminating null, which the file does not have.
    return text.substr(sizeof(kInactivePreamble) - 1);
  }
};

TEST_F(ClientLogTest, WholeFileBytes) {
  {
    ClientLog log(factory_);
    log.Open(path_, false);
    log.LogHeader("2.4.1.7", "Windows XP", support::LocalTime{2006, 3, 7, 9, 5, 2});
    log.LogSection("Ü");
    log.LogPair("Name", "");
  }
  const std::string expected_text = std::string(kInactivePreamble) +
                                    "\tDate:\t03/07/06, 09:05:02\r\n"
                                    "\tClient:\t2.4.1.7\r\n"
                                    "\tOS:\tWindows XP\r\n"
                                    "\r\n\xC3\x9C\r\n"
                                    "\tName:\t\r\n"
                                    "\tEnd of recording\r\n";
  EXPECT_EQ(ReadWholeFile(path_), "\xFF\xFE" + support::Utf16Bytes(expected_text));
}

TEST_F(ClientLogTest, EntryKinds) {
  ClientLog log(factory_);
  log.Open(path_, false);
  struct Case {
    std::function<void()> write;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {[&] { log.LogLine("plain"); }, "\tplain\r\n"},
      {[&] { log.LogLine("Größe €"); }, "\tGröße €\r\n"},
      {[&] { log.LogPair("Server", "http://127.0.0.1/"); }, "\tServer:\thttp://127.0.0.1/\r\n"},
      {[&] { log.LogPair2("Version", "1.0", "2.0"); }, "\tVersion:\t1.0, 2.0\r\n"},
      {[&] { log.LogNumber("Size", 4294967295u); }, "\tSize:\t4294967295\r\n"},
      {[&] { log.LogTextNumber("File", "a.dll", 0); }, "\tFile:\ta.dll, 0\r\n"},
      {[&] { log.LogSection("Checking"); }, "\r\nChecking\r\n"},
      {[&] { log.LogBlankLine(); }, "\t\r\n"},
      {[&] { log.LogError("Done", 0); }, "\tDone\r\n"},
      {[&] { log.LogError("Open", 5); }, "\tOpen:\t" + SystemErrorText(5) + "\r\n"},
      {[&] {
         log.LogHeader("1.0", "unknown", support::LocalTime{2000, 12, 31, 23, 59, 58});
       },
       "\tDate:\t12/31/00, 23:59:58\r\n\tClient:\t1.0\r\n\tOS:\tunknown\r\n"},
  };
  std::string expected;
  for (const Case& entry : cases) {
    entry.write();
    expected += entry.expected;
    ASSERT_EQ(Entries(), expected);
  }
}

// For the extended internet error the text comes from the response source. With no source, or an
// empty response, the log falls back to the unknown-error text.
TEST_F(ClientLogTest, InternetErrorUsesTheServersResponse) {
  ClientLog log(factory_);
  log.Open(path_, false);
  log.LogError("Connect", platform::kInternetErrorExtended);
  std::string response;
  // Captured by reference and asked again for each error, so the response assigned below is seen
  // without setting the source again.
  log.SetResponseTextSource([&] { return response; });
  log.LogError("Connect", platform::kInternetErrorExtended);
  response = "530 Login incorrect.";
  log.LogError("Login", platform::kInternetErrorExtended);
  EXPECT_EQ(Entries(),
            "\tConnect:\tAn unknown connection error occured.\r\n"
            "\tConnect:\tAn unknown connection error occured.\r\n"
            "\tLogin:\tAn internet connection error occured: \r\n530 Login incorrect.\r\n");
}

TEST_F(ClientLogTest, ActiveServiceHasNoAdviceAndWritesThroughIt) {
  // The log's file is written by the permission manager in this process.
  const uint32_t number = test_support::UniquePermissionManagerNumber();
  test_support::TestPipeServer server({.permission_manager_number = number});
  PermissionManager::FileManagerFactory factory(number);
  // This first use makes the factory probe the pipe, so the server must already listen.
  ASSERT_TRUE(factory.PipeReachable());
  {
    ClientLog log(factory);
    log.Open(path_, false);
  }
  EXPECT_EQ(LogText(path_),
            "Logging started\r\n\r\nPermission Manager Service is active\r\n"
            "\tEnd of recording\r\n");
}

TEST_F(ClientLogTest, OnlyEntriesBetweenOpenAndCloseReachTheFile) {
  ClientLog log(factory_);
  // Dropped, not held back until the log opens.
  log.LogLine("before open");
  log.Open(path_, false);
  log.LogLine("while open");
  // A second Open keeps the first file.
  const std::string other = folder_.File("other.log");
  log.Open(other, false);
  log.Close();
  log.LogLine("after close");
  EXPECT_EQ(Entries(), "\twhile open\r\n\tEnd of recording\r\n");
  EXPECT_FALSE(Exists(other));
}

TEST_F(ClientLogTest, ReplacesThePreviousRunsLog) {
  // The old content is longer than the whole new log, so a file overwritten from its start without
  // being emptied would still end in x.
  test_support::WriteWholeFile(path_, std::string(4096, 'x'));
  {
    ClientLog log(factory_);
    log.Open(path_, false);
  }
  EXPECT_EQ(Entries(), "\tEnd of recording\r\n");
}

// A client that found another one running adds its entries to that one's log: neither empties
// nor overwrites what the other wrote or writes after it.
TEST_F(ClientLogTest, ARunAddedToARunningLogKeepsEveryEntryOfBoth) {
  ClientLog running(factory_);
  running.Open(path_, false);
  running.LogLine("first run, before");
  {
    ClientLog added(factory_);
    added.Open(path_, false, LogStart::kAddToRunningLog);
    added.LogLine("second run");
  }
  // This must land at the current end of the file. Writing where the running log last stopped
  // would cover the second run's text.
  running.LogLine("first run, after");
  running.Close();
  EXPECT_EQ(LogText(path_), std::string(kInactivePreamble) + "\tfirst run, before\r\n" +
                                kInactivePreamble +
                                "\tsecond run\r\n\tEnd of recording\r\n"
                                "\tfirst run, after\r\n\tEnd of recording\r\n");
}

TEST_F(ClientLogTest, NoFileWhenAsked) {
  {
    ClientLog log(factory_);
    log.Open(path_, true);
    log.LogSection("Checking");
    log.LogLine("entry");
  }
  EXPECT_FALSE(Exists(path_));
}

TEST_F(ClientLogTest, UnopenablePathLosesEntriesSilently) {
  // The folder itself cannot be opened as a file.
  ClientLog log(factory_);
  // Neither the failed open nor the calls after it may throw or create anything inside the folder.
  log.Open(folder_.path(), false);
  log.LogLine("lost");
  log.LogError("lost", 5);
  log.Close();
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(folder_.path())));
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(folder_.path())));
}

// A client folder the log cannot be written in (here, portably, a folder stands where the file
// would: the file manager makes missing folders, and root and Wine ignore modes): the log goes
// to the fallback, for a new log and for one added to a running client's, and its header says
// where and why.
TEST_F(ClientLogTest, AnUnwritableClientFolderSendsTheLogToTheFallback) {
  const std::string unwritable = path_;
  ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(unwritable)));
  const ScopedTempFolder temporary;
  const std::string fallback = temporary.File("client.log");
  for (const LogStart start : {LogStart::kNewLog, LogStart::kAddToRunningLog}) {
    {
      ClientLog log(factory_);
      log.Open(unwritable, false, start, fallback);
      log.LogHeader("2.4.1.7", "Windows XP", support::LocalTime{2006, 3, 7, 9, 5, 2});
      log.LogLine("kept");
    }
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(unwritable)));
    const std::string header = std::string(kInactivePreamble) +
                               "\tDate:\t03/07/06, 09:05:02\r\n"
                               "\tClient:\t2.4.1.7\r\n"
                               "\tOS:\tWindows XP\r\n"
                               "\tThe log cannot be written in the client's folder:\t" +
                               unwritable +
                               "\r\n"
                               "\tThe log is written to the temporary folder:\t" +
                               fallback + "\r\n\tkept\r\n\tEnd of recording\r\n";
    // The second run adds its entries after the first's.
    EXPECT_EQ(LogText(fallback), start == LogStart::kNewLog ? header : header + header);
  }
}

// Four threads write 250 entries each to one log. Each thread has its own letter and filler length
// (60, 67, 74 and 81 characters), so a line mixed from two threads fails the checks.
TEST_F(ClientLogTest, EntriesFromSeveralThreadsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kEntries = 250;
  {
    ClientLog log(factory_);
    log.Open(path_, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        const std::string filler(60 + t * 7, static_cast<char>('a' + t));
        for (int i = 0; i < kEntries; ++i) {
          log.LogTextNumber("thread " + std::to_string(t), filler, static_cast<uint32_t>(i));
        }
      });
    }
    // Joined while the log still exists, because the threads hold a reference to it.
    for (std::thread& thread : threads)
      thread.join();
  }
  std::string entries = Entries();
  const std::string last = "\tEnd of recording\r\n";
  ASSERT_GE(entries.size(), last.size());
  ASSERT_EQ(entries.substr(entries.size() - last.size()), last);
  entries.resize(entries.size() - last.size());

  std::map<int, int> next_index;  // each thread's entries in its own order
  size_t start = 0;
  int lines = 0;
  while (start < entries.size()) {
    const size_t end = entries.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = entries.substr(start, end - start);
    start = end + 2;
    ++lines;
    int thread = -1;
    int index = -1;
    char filler[256] = {};
    // All three fields must be read. The width of 255 leaves room for the terminating null in the
    // buffer.
    ASSERT_EQ(std::sscanf(line.c_str(), "\tthread %d:\t%255[a-z], %d", &thread, filler, &index), 3)
        << line;
    ASSERT_EQ(std::string(filler), std::string(60 + thread * 7, static_cast<char>('a' + thread)));
    // A thread not seen before starts at 0 in the map, so its entries must be numbered 0, 1, 2 and
    // so on without a gap or a swap.
    ASSERT_EQ(index, next_index[thread]++) << line;
  }
  // The index check cannot notice entries missing from the end of a thread's run; the total of
  // 1000 does.
  EXPECT_EQ(lines, kThreads * kEntries);
}

class HarnessWindowTest : public ClientLogTest {
 protected:
  void SetUp() override {
    // Child 2 is the one that receives the log: the first whose text has the marker and is not too
    // long. sizeof counts the marker's null, so a marker of 20 characters would get 100 - 21 + 1 =
    // 80 dots, which makes 100 in all.
    window_ = platform::TestHarnessWindow::Create(
        kHarnessWindowTitle,
        {
            // Ahead of the harness control: one with the marker but 100 characters long, one
            // without the marker.
            std::string(kHarnessMarker) + std::string(100 - sizeof(kHarnessMarker) + 1, '.'),
            "Another edit field",
            kHarnessMarker,
            std::string("Second ") + kHarnessMarker,
        });
    // Skipping in SetUp keeps the test body from running, so the tests use window_ without a null
    // check.
    if (window_ == nullptr)
      GTEST_SKIP() << "no windows on this platform or no display";
  }

  std::unique_ptr<platform::TestHarnessWindow> window_;
};

TEST_F(HarnessWindowTest, EntriesReachTheHarnessControl) {
  {
    ClientLog log(factory_);
    log.Open(path_, false);
    log.LogPair("Server", "local");
  }
  EXPECT_EQ(window_->ChildText(2), std::string(kHarnessMarker) + kInactivePreamble +
                                       "\tServer:\tlocal\r\n\tEnd of recording\r\n");
  EXPECT_EQ(Entries(), "\tServer:\tlocal\r\n\tEnd of recording\r\n");
  for (size_t ignored : {0u, 1u, 3u}) {
    EXPECT_EQ(window_->ChildText(ignored).find("Server"), std::string::npos) << ignored;
  }
}

TEST_F(HarnessWindowTest, TestModeWritesOnlyToTheHarness) {
  {
    ClientLog log(factory_);
    log.Open(path_, true);
    log.LogSection("Test mode");
    log.LogLine("entry");
  }
  // Without a file the control gets neither the opening block nor the empty line that stands
  // before a section title in the file.
  EXPECT_EQ(window_->ChildText(2),
            std::string(kHarnessMarker) + "Test mode\r\n\tentry\r\n\tEnd of recording\r\n");
  EXPECT_FALSE(Exists(path_));
}

TEST_F(HarnessWindowTest, AppendsAfterALongText) {
  ClientLog log(factory_);
  log.Open(path_, true);
  const std::string long_text(5000, 'z');
  // The marker is now gone from the text, yet the entry must still go to this control, after the
  // last of the 5000 characters.
  window_->SetChildText(2, long_text);
  log.LogLine("entry");
  EXPECT_EQ(window_->ChildText(2), long_text + "\tentry\r\n");
}

}  // namespace
}  // namespace clientlog
