// The update run over a real share: the download run brings the files into the download folder
// under their temporary names, the notify window hears of every step and a failure stops the
// run; the finishing step closes the main application, installs, restarts and remembers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "session/notify_window.h"
#include "support/test_files.h"
#include "support/text.h"
#include "transport/file_crc.h"
#include "update_session_fixture.h"

namespace session {
namespace {

using session_test::Hex;
using session_test::Set;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

struct Message {
  uint32_t id;
  uintptr_t wparam;
  intptr_t lparam;
  bool sent;
  std::string path;  // the text behind a file message's wParam, read during the call
  std::thread::id thread;
  int32_t transfer_succeeded = -1;  // the session's flag as the message arrived

  bool operator==(const Message& other) const {
    return id == other.id && wparam == other.wparam && lparam == other.lparam &&
           sent == other.sent && path == other.path;
  }
  friend std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << "{" << std::hex << m.id << std::dec << (m.sent ? " sent " : " posted ")
               << m.wparam << ", " << m.lparam << " " << m.path << "}";
  }
};

Message Sent(uint32_t id, uintptr_t wparam, intptr_t lparam, std::string path = {}) {
  return {id, wparam, lparam, true, std::move(path), {}};
}
Message Posted(uint32_t id, uintptr_t wparam, intptr_t lparam) {
  return {id, wparam, lparam, false, {}, {}};
}

// Records the messages from whatever thread they come; the run has ended once the window has
// been told it is done or must quit.
class RecordingNotifyWindow final : public session::INotifyWindow {
 public:
  static constexpr intptr_t kHandle = 0x4242;

  explicit RecordingNotifyWindow(const Velloro& session) : session_(session) {}

  [[nodiscard]] intptr_t Handle() const override { return kHandle; }
  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    std::string path;
    if (message == session::kWmuDownloadFile)
      path = support::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wparam));
    Record({message, message == session::kWmuDownloadFile ? 0 : wparam, lparam, true, path,
            std::this_thread::get_id()});
    return 0;
  }
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    Record({message, wparam, lparam, false, {}, std::this_thread::get_id()});
  }

  // The messages once the run has ended, or after a minute, whatever they are then.
  std::vector<Message> WaitForEnd() {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, std::chrono::minutes(1), [this] { return ended_flag_; });
    return messages_;
  }

 private:
  void Record(Message message) {
    message.transfer_succeeded = session_.transfer_succeeded;
    std::lock_guard lock(mutex_);
    ended_flag_ =
        ended_flag_ || message.id == session::kWmuDownloadDone || message.id == session::kWmQuit;
    messages_.push_back(std::move(message));
    ended_.notify_all();
  }

  const Velloro& session_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool ended_flag_ = false;
  std::vector<Message> messages_;
};

struct ServedFile {
  std::string name;
  std::string bytes;
};

class DownloadRunTest : public session_test::VelloroFixture {
 protected:
  // Three files on the share, none of them on the client yet.
  std::vector<ServedFile> files_ = {
      {"one.bin", "first file"},
      {"two.bin", std::string(20000, 'b')},
      {"three.bin", "third"},
  };

  // A newer release listing `files_`, of the given update type, all of them on the share except
  // `missing`; `extra` goes into the document element as it stands.
  void Publish(const std::string& update_type, const std::string& missing = {},
               const std::string& extra = {}) {
    std::string list;
    for (const ServedFile& file : files_) {
      if (file.name != missing)
        WriteWholeFile(share_.File(file.name), file.bytes);
      if (file.name == missing)
        WriteWholeFile(client_.File("crc.tmp"), file.bytes);
      const std::string crc_source =
          file.name == missing ? client_.File("crc.tmp") : share_.File(file.name);
      const transport::FileCrc crc =
          transport::ComputeFileCrc(*process_->file_managers.GetFileManager(), crc_source);
      EXPECT_EQ(crc.error, 0u);
      list += "<File Name=\"" + file.name + "\" Size=\"" + std::to_string(file.bytes.size()) +
              "\" CRC=\"" + Hex(crc.crc) + "\"/>";
    }
    Serve("<Velloro><UpdateVersion>2.0</UpdateVersion><UpdateType>" + update_type +
          "</UpdateType>" + extra + "<FileList><Directory Name=\"" + client_.path() + "\">" + list +
          "</Directory></FileList></Velloro>");
  }

  [[nodiscard]] std::string Fetched(int number) const {
    const std::string path =
        test_support::JoinPath(DownloadFolder(), "UpdateFile" + std::to_string(number));
    if (platform::LookUpPath(path) != platform::PathKind::kFile)
      return "(missing)";
    return ReadWholeFile(path);
  }

  [[nodiscard]] std::string Local(size_t index) const {
    return test_support::JoinPath(client_.path(), files_[index].name);
  }
};

TEST_F(DownloadRunTest, SilentRunFetchesEveryFileOnTheCallersThread) {
  Publish("Silent");
  ASSERT_TRUE(Session().CheckForUpdate());
  (void)log_.Fresh();

  Session().StartDownload(nullptr);
  EXPECT_EQ(Session().transfer_succeeded, 1) << "ended before StartDownload returned";
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Fetched(i + 1) == files_[i].bytes) << i;
  const std::string log = log_.Fresh();
  EXPECT_THAT(log, testing::StartsWith("\r\nDownloading files\r\n\tNo. file requests:\t3\r\n"
                                       "\tDownload file:\tone.bin, 10\r\n"));
  const size_t two = log.find("\tDownload file:\ttwo.bin, 20000\r\n");
  const size_t three = log.find("\tDownload file:\tthree.bin, 5\r\n");
  ASSERT_NE(two, std::string::npos) << log;
  EXPECT_LT(two, three) << log;
  EXPECT_THAT(log, Not(HasSubstr("error")));
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(500u, 500u, 500u));
  EXPECT_TRUE(message_boxes_.shown.empty());

  // The run happens once per process.
  (void)log_.Fresh();
  Session().StartDownload(nullptr);
  EXPECT_EQ(log_.Fresh(), "");
}

TEST_F(DownloadRunTest, NormalRunReportsToTheWindowFromItsOwnThread) {
  Publish("Normal");
  ASSERT_TRUE(Session().CheckForUpdate());
  RecordingNotifyWindow window(Session());

  Session().StartDownload(&window);
  const std::vector<Message> messages = window.WaitForEnd();
  Session().WaitForDownloadRun();
  EXPECT_THAT(messages, ElementsAre(Sent(session::kWmuDownloadTotals, 3, 20015),
                                    Sent(session::kWmuDownloadFile, 0, 10, Local(0)),
                                    Sent(session::kWmuDownloadFile, 0, 20000, Local(1)),
                                    Sent(session::kWmuDownloadFile, 0, 5, Local(2)),
                                    Sent(session::kWmuDownloadDone, 1, 3)));
  for (const Message& message : messages)
    EXPECT_NE(message.thread, std::this_thread::get_id());
  // Whoever hears of the end may go on to the installation at once.
  EXPECT_EQ(messages.back().transfer_succeeded, 1);
  EXPECT_EQ(messages.front().transfer_succeeded, 0);
  EXPECT_EQ(Fetched(3), files_[2].bytes);
}

TEST_F(DownloadRunTest, ARunNobodyFollowsStopsBeforeItsNextFile) {
  Publish("Normal");
  ASSERT_TRUE(Session().CheckForUpdate());
  RecordingNotifyWindow window(Session());
  // As after a wizard closed by its user.
  Session().StopDownloadRun();
  Session().StartDownload(&window);
  Session().WaitForDownloadRun();
  EXPECT_EQ(Session().transfer_succeeded.load(), 0);
  EXPECT_THAT(log_.Entries(), HasSubstr("\tDownload stopped: the update wizard was closed\r\n"));
  EXPECT_THAT(log_.Entries(), Not(HasSubstr("Download file")));
  EXPECT_EQ(Fetched(1), "(missing)");
}

TEST_F(DownloadRunTest, FailureStopsTheRunAndTheNextRunFetchesOnlyWhatIsMissing) {
  Publish("Normal", "two.bin");
  ASSERT_TRUE(Session().CheckForUpdate());
  (void)log_.Fresh();
  RecordingNotifyWindow window(Session());

  Session().StartDownload(&window);
  const std::vector<Message> messages = window.WaitForEnd();
  Session().WaitForDownloadRun();
  EXPECT_THAT(messages, ElementsAre(Sent(session::kWmuDownloadTotals, 3, 20015),
                                    Sent(session::kWmuDownloadFile, 0, 10, Local(0)),
                                    Sent(session::kWmuDownloadFile, 0, 20000, Local(1)),
                                    Posted(session::kWmQuit, 0, 0)));
  const std::string log = log_.Fresh();
  EXPECT_THAT(log, HasSubstr("\tCritical error retrieving file:\ttwo.bin\r\n"));
  EXPECT_THAT(log, testing::EndsWith("\tFile transfer error occured\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("three.bin")));
  EXPECT_EQ(Fetched(1), files_[0].bytes);
  EXPECT_EQ(Fetched(3), "(missing)");
  // Not silent: the user was told, over the run's window.
  ASSERT_EQ(message_boxes_.shown.size(), 1u);
  EXPECT_EQ(message_boxes_.shown[0].owner, RecordingNotifyWindow::kHandle);
  EXPECT_EQ(message_boxes_.shown[0].caption, "Critical error");

  // The next run: the first file is complete in the download folder and is not fetched again.
  Rebuild();
  Publish("Normal");
  ASSERT_TRUE(Session().CheckForUpdate());
  (void)log_.Fresh();
  RecordingNotifyWindow next_window(Session());
  Session().StartDownload(&next_window);
  const std::vector<Message> next = next_window.WaitForEnd();
  Session().WaitForDownloadRun();
  EXPECT_THAT(next, ElementsAre(Sent(session::kWmuDownloadTotals, 3, 20005),
                                Sent(session::kWmuDownloadFile, 0, 20000, Local(1)),
                                Sent(session::kWmuDownloadFile, 0, 5, Local(2)),
                                Sent(session::kWmuDownloadDone, 1, 3)));
  EXPECT_THAT(log_.Fresh(), Not(HasSubstr("one.bin")));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Fetched(i + 1) == files_[i].bytes) << i;
}

// A file left complete by an earlier run is checked again when the download run comes to it:
// one changed since the check (the wizard may wait for hours) is fetched again, not installed.
TEST_F(DownloadRunTest, ALeftOverFileChangedAfterTheCheckIsFetchedAgain) {
  Publish("Silent");
  ASSERT_EQ(platform::MakeDirectory(DownloadFolder()), platform::MakeDirectoryResult::kCreated);
  const std::string left = test_support::JoinPath(DownloadFolder(), "UpdateFile1");
  WriteWholeFile(left, files_[0].bytes);
  ASSERT_TRUE(Session().CheckForUpdate());
  EXPECT_THAT(log_.Fresh(), HasSubstr("\tFile already downloaded\r\n"));
  WriteWholeFile(left, std::string(files_[0].bytes.size(), '?'));
  Session().StartDownload(nullptr);
  EXPECT_EQ(Session().transfer_succeeded, 1);
  EXPECT_THAT(log_.Fresh(),
              HasSubstr("\tDownloaded file does not match; it is fetched again:\t" +
                        platform::NormalizePath(left) + "\r\n\tDownload file:\tone.bin, 10\r\n"));
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(Fetched(i + 1) == files_[i].bytes) << i;
}

TEST_F(DownloadRunTest, SilentFailureShowsNoMessageBox) {
  Publish("Silent", "one.bin");
  ASSERT_TRUE(Session().CheckForUpdate());
  Session().StartDownload(nullptr);
  EXPECT_EQ(Session().transfer_succeeded, 0);
  EXPECT_THAT(log_.Entries(), testing::EndsWith("\tFile transfer error occured\r\n"));
  EXPECT_TRUE(message_boxes_.shown.empty());
  EXPECT_EQ(Fetched(2), "(missing)");
}

TEST_F(DownloadRunTest, NothingToFetchOrTestModeEndsAtOnce) {
  struct Case {
    const char* name;
    bool test_mode;
    const char* log;
  };
  const Case cases[] = {
      {"an empty file list", false, "\r\nDownloading files\r\n\tNo. file requests:\t0\r\n"},
      {"test mode fetches nothing", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    Velloro& session = Session();
    if (c.test_mode) {
      Publish("Normal");
      session.SetTestDocument(share_.File("update.xml"));
      (void)session.CheckForUpdate();
    }
    (void)log_.Fresh();
    RecordingNotifyWindow window(Session());
    session.StartDownload(&window);
    EXPECT_THAT(window.WaitForEnd(), ElementsAre(Posted(session::kWmuDownloadDone, 1, 0)));
    EXPECT_EQ(session.transfer_succeeded, 1);
    EXPECT_EQ(log_.Fresh(), c.log);
    EXPECT_EQ(Fetched(1), "(missing)");
  }
}

// The finishing step, with the main application's closing and restart recorded.
class CompleteUpdateTest : public DownloadRunTest {
 protected:
  void SetUp() override {
    DownloadRunTest::SetUp();
    Set(record_, "main_executable", "app.exe");
    Rebuild();
    host_.running_instances = 2;
  }

  // Publishes, checks and downloads; the finishing step is the test's.
  void Download(const std::string& update_type, const std::string& extra = {}) {
    Publish(update_type, {}, extra);
    ASSERT_TRUE(Session().CheckForUpdate());
    RecordingNotifyWindow window(Session());
    Session().StartDownload(update_type == "Silent" ? nullptr : &window);
    if (update_type != "Silent")
      (void)window.WaitForEnd();
    ASSERT_EQ(Session().transfer_succeeded, 1);
    clock_.ForgetSleeps();
    (void)log_.Fresh();
  }
};

TEST_F(CompleteUpdateTest, SilentUpdateClosesInstallsTellsRestartsAndRemembers) {
  Set(record_, "application_name", "Sample");
  Rebuild();
  Download("Silent",
           "<Restart>Automatic</Restart><SilentFinished>%ApplicationName% is up to "
           "date</SilentFinished>");

  EXPECT_TRUE(Session().CompleteUpdate());
  // The message window tells the user, before the restart.
  EXPECT_EQ(log_.Fresh(),
            "\t\r\n\tFile transfer status:\tSuccess\r\n\tTerminating main application:\tapp.exe\r\n"
            "\tMoving files to directories\r\n\r\nUpdate was successful!\r\n"
            "\tSample is up to date\r\n"
            "\tRestarting the main application\r\n");
  // Two instances ran: each call closes one, the third finds none. The host is given the
  // program file itself, not only its name.
  const std::string waiting = client_folder_->File("app.exe") + " waiting 5000";
  EXPECT_THAT(host_.closes, ElementsAre(waiting, waiting, waiting));
  for (size_t i = 0; i < files_.size(); ++i)
    EXPECT_TRUE(ReadWholeFile(Local(i)) == files_[i].bytes) << i;
  EXPECT_EQ(platform::LookUpPath(DownloadFolder()), platform::PathKind::kMissing);
  EXPECT_THAT(clock_.Sleeps(), ElementsAre(750u));
  EXPECT_EQ(host_.relaunches.size(), 1u);
  EXPECT_EQ(process_->status.CurrentVersion(), "2.0");
}

TEST_F(CompleteUpdateTest, WhatTheDocumentSaysAboutClosingAndRestarting) {
  struct Case {
    const char* name;
    const char* update_type;
    const char* restart;
    int running;
    size_t closes;  // each asking, of the client's own program file
    bool restarted;
  };
  const Case cases[] = {
      {"a normal update asks and forces", "Normal", "<Restart>Automatic</Restart>", 1, 2, true},
      {"no restart", "Normal", "<Restart>No restart</Restart>", 0, 1, false},
      {"the application keeps running", "Normal", "<Restart>Do not terminate EXE</Restart>", 1, 0,
       false},
      {"at most eleven instances", "Normal", "", 50, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the previous case installed would make the release needless.
    for (size_t i = 0; i < files_.size(); ++i)
      (void)platform::RemoveFile(Local(i));
    Rebuild();
    host_ = {};
    host_.running_instances = c.running;
    Download(c.update_type, c.restart);
    EXPECT_TRUE(Session().CompleteUpdate());
    const std::string asking = client_folder_->File("app.exe") + " asking 5000";
    EXPECT_EQ(host_.closes, std::vector<std::string>(c.closes, asking));
    EXPECT_EQ(host_.relaunches.size(), c.restarted ? 1u : 0u);
    const std::string log = log_.Fresh();
    EXPECT_EQ(log.find("Not terminating the main application") != std::string::npos, c.closes == 0);
    // Only a silent update says it is done.
    EXPECT_EQ(log.substr(log.find("Update was successful!\r\n")),
              std::string("Update was successful!\r\n") +
                  (c.restarted ? "\tRestarting the main application\r\n" : ""));
  }
}

TEST_F(CompleteUpdateTest, FailedInstallationIsToldUnlessSilentAndNotRemembered) {
  // The second file cannot be placed: a file stands where its folder would be.
  files_[1].name = "blocked/two.bin";
  (void)platform::MakeDirectory(share_.File("blocked"));
  WriteWholeFile(client_.File("blocked"), "a file");
  for (const char* update_type : {"Normal", "Silent"}) {
    SCOPED_TRACE(update_type);
    Rebuild();
    Download(update_type, "<Restart>Automatic</Restart>");
    EXPECT_FALSE(Session().CompleteUpdate());
    const std::string log = log_.Fresh();
    EXPECT_THAT(log, HasSubstr("\tError moving file:\t"));
    const std::string told =
        "\tAn error occured during the update process. Check the log file for details and email "
        "support for assistance.\r\n";
    EXPECT_EQ(log.find(told) != std::string::npos, std::string(update_type) == "Normal") << log;
    EXPECT_THAT(log, HasSubstr("\tRemoved the added file:\t" + Local(0) +
                               "\r\n"
                               "\tThe files replaced so far were put back\r\n"));
    EXPECT_EQ(platform::LookUpPath(Local(0)), platform::PathKind::kMissing)
        << "installed before the failure, then taken away";
    EXPECT_TRUE(host_.relaunches.empty());
    EXPECT_EQ(process_->status.CurrentVersion(), "1.2.0.0") << "offered again next time";
  }
}

TEST_F(CompleteUpdateTest, NothingWithoutASuccessfulDownloadAndNoInstallationInTestMode) {
  EXPECT_FALSE(Session().CompleteUpdate());
  EXPECT_EQ(log_.Fresh(), "\tDownloading files to:\t" + DownloadFolder() + "\r\n");
  EXPECT_TRUE(host_.closes.empty());

  Rebuild();
  Publish("Normal");
  Session().SetTestDocument(share_.File("update.xml"));
  (void)Session().CheckForUpdate();
  Session().StartDownload(nullptr);
  EXPECT_TRUE(Session().CompleteUpdate());
  EXPECT_EQ(platform::LookUpPath(Local(0)), platform::PathKind::kMissing) << "nothing installed";
}

}  // namespace
}  // namespace session
