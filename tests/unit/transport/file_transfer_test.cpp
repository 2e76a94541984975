// One file fetched and verified: through the share downloader over a real folder, and through
// a scripted downloader for what only a network server does (no announced size, a short
// stream, an error page).

#include "transport/file_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto.h"
#include "platform/file_find.h"
#include "platform/file_system.h"
#include "platform/file_times.h"
#include "platform/no_follow_file.h"
#include "support/captured_log.h"
#include "support/crc32.h"
#include "support/file_guards.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "transport/network_file_downloader.h"
#include "transport/transfer_rate_meter.h"

namespace transport {
namespace {

using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;

// Hands its argument back unchanged. Both downloader kinds take it as the second member of their
// services, so text that goes through that hook comes out as it went in.
std::string Same(const std::string& text) {
  return text;
}

// One pass over the whole string, starting from 0. Tests give the result to the transfer as the
// expected value and also look for it, in decimal, in the log.
uint32_t Crc(const std::string& bytes) {
  return support::Crc32Update(0, bytes.data(), bytes.size());
}

// Bytes that differ from chunk to chunk, so a misplaced chunk shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // The i * 7 term alone repeats every 26 bytes; i / 8192 shifts the letter by one more in each
  // further block of 8192. Byte 0 is 'a', byte 1 is 'h', and byte 8192 gives (57344 + 1) % 26 =
  // 15, so 'p' where the unshifted run would have 'o'.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('a' + (i * 7 + i / 8192) % 26);
  return bytes;
}

// Hands out the chunks it was given, one per read, and announces what it is told to.
class ScriptedDownloader final : public IFileDownloader {
 public:
  // The tests pass -1 as announced for a server that names no size, and no chunks at all for one
  // that answers with nothing.
  ScriptedDownloader(clientlog::ClientLog& log, int64_t announced, std::deque<std::string> chunks)
      : IFileDownloader(ServerPair{}, {log, Same}),
        announced_(announced),
        chunks_(std::move(chunks)) {}

  std::optional<xml::Document> LoadDocument() override { return std::nullopt; }
  std::optional<std::string> LoadDocumentBytes() override { return std::nullopt; }
  std::optional<std::string> LoadSignatureBytes() override { return std::nullopt; }
  bool OpenDownloadFile(const std::string&) override { return true; }
  // An empty queue reads as 0 bytes, which is the end of the stream; there is no separate way to
  // script a read error. Each call uses up one whole chunk: if the buffer is smaller, the rest of
  // that chunk is dropped and not kept for the next read, so scripted chunks should fit the
  // caller's buffer.
  uint32_t ReadDownloadFile(void* buffer, uint32_t size) override {
    if (chunks_.empty())
      return 0;
    const std::string chunk = chunks_.front();
    chunks_.pop_front();
    const uint32_t count = std::min<uint32_t>(size, static_cast<uint32_t>(chunk.size()));
    std::copy_n(chunk.data(), count, static_cast<char*>(buffer));
    return count;
  }
  bool CloseDownloadFile() override { return true; }
  std::string CanonicalizeUrl(const std::string& location) override { return location; }
  std::string GetConfigSource() override { return "http://127.0.0.1/update.xml"; }
  std::string GetFilesSource() override { return "http://127.0.0.1"; }
  // Comes back as the first line of the message box in the overflow test, so the two strings must
  // change together.
  std::string GetErrorText() override { return "The server sent something else"; }
  bool GetFileTimes(platform::FileTime&, platform::FileTime&, platform::FileTime&) override {
    return false;
  }
  // Reports the scripted number whatever the chunks add up to, so a test can make the two
  // disagree.
  int64_t GetFileSize() override { return announced_; }
  bool Connect() override { return true; }
  bool IsInternetAvailable() override { return true; }

 private:
  int64_t announced_;
  std::deque<std::string> chunks_;
};

class FileTransferTest : public testing::Test {
 protected:
  void SetUp() override {
    ServerPair pair;
    // With a file: scheme and no separate file server, files are looked for beside update.xml, so
    // "sub/app.dll" is read from the sub folder of share_. The document itself is never created,
    // as no test here loads it.
    pair.config.scheme = "file:";
    pair.config.host_path = share_.File("update.xml");
    share_downloader_ =
        std::make_unique<NetworkFileDownloader>(pair, DownloaderServices{log_.log(), Same});
    // Tests may point this at a scripted server or at null; share_downloader_ keeps the ownership
    // either way.
    downloader_ = share_downloader_.get();
    ASSERT_EQ(platform::MakeDirectory(share_.File("sub")), platform::MakeDirectoryResult::kCreated);
  }

  // The file is then fetched under the relative path "sub/" plus name.
  void PutOnShare(const std::string& name, const std::string& bytes) {
    WriteWholeFile(JoinPath(share_.File("sub"), name), bytes);
  }

  bool Transfer(const std::string& relative_path, uint32_t size, uint32_t crc,
                FailureBoxes failure_boxes = FailureBoxes::kShown) {
    return Transfer(download_.path(), relative_path, size, crc, failure_boxes);
  }
  bool Transfer(const std::string& folder, const std::string& relative_path, uint32_t size,
                uint32_t crc, FailureBoxes failure_boxes = FailureBoxes::kShown) {
    // A new transfer object for each call, so nothing but the fixture's log, meter and boxes
    // carries over between calls. The downloader is handed over as a function that reads
    // downloader_ when it is called, not when the transfer is built. The 42 is the message box
    // owner that ExpectBox looks for.
    CFileTransfer transfer(
        42, failure_boxes,
        {log_.log(), log_.file_managers(), [this] { return downloader_; }, meter_, boxes_});
    return transfer.TransferFile(folder, relative_path, "UpdateFile1", size, crc);
  }

  // Matches the fixed local name that Transfer() passes, so it is right only for transfers into
  // download_.
  std::string LocalFile() const { return download_.File("UpdateFile1"); }

  ScopedTempFolder share_;
  ScopedTempFolder download_;
  test_support::CapturedLog log_;
  test_support::FakeClock clock_;
  // Built from clock_, which therefore has to be declared before it.
  TransferRateMeter meter_{clock_};
  test_support::RecordingMessageBoxes boxes_;
  // Its services are built from log_, so it stands after log_ and is destroyed before it.
  std::unique_ptr<NetworkFileDownloader> share_downloader_;
  IFileDownloader* downloader_ = nullptr;
};

TEST_F(FileTransferTest, FetchesVerifiesAndStampsTheFile) {
  // Three full pieces and a short one of 123 bytes, so the last read comes back partly filled.
  const std::string bytes = Pattern(3 * kDownloadPieceSize + 123);
  PutOnShare("app.dll", bytes);
  const platform::FileTime remote_time = 132000000000000000ull;  // 2019
  // The source gets a time far from now, so a local file that merely kept its own writing time
  // would fail the comparison below.
  ASSERT_TRUE(platform::File::Open(JoinPath(share_.File("sub"), "app.dll"), platform::kGenericWrite,
                                   platform::kOpenExisting, 0)
                  .SetTimes(remote_time, remote_time, remote_time));
  // Longer than the new content on purpose: overwriting without truncation would leave the old
  // tail behind.
  WriteWholeFile(LocalFile(), bytes + "left over from an earlier run");

  // The folder as callers may give it, with a trailing and a foreign separator.
  ASSERT_TRUE(Transfer(download_.path() + "/", "sub/app.dll", static_cast<uint32_t>(bytes.size()),
                       Crc(bytes)));

  EXPECT_EQ(ReadWholeFile(LocalFile()), bytes) << "truncated and rewritten";
  const std::optional<platform::FileFacts> facts = platform::QueryFileFacts(LocalFile());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->last_write, remote_time);
  EXPECT_EQ(log_.Entries(),
            "\tFile download success:\tsub/app.dll, " + std::to_string(Crc(bytes)) + "\r\n");
  EXPECT_TRUE(boxes_.shown.empty());
  // The meter is fed by the transfer itself, and the leftover bytes of the old local file must not
  // count.
  EXPECT_EQ(meter_.done_bytes(), bytes.size());
}

TEST_F(FileTransferTest, WhoHearsOfTheArrivalMayReadTheFileWhileItIsChecked) {
  // As the permission manager's service does: it opens the download as soon as it hears of it
  // and reads it while the client reads it back for its checks (Windows: sharing reading only).
  const std::string bytes = Pattern(2 * kDownloadPieceSize + 5);
  PutOnShare("app.dll", bytes);
  std::vector<std::string> heard;
  std::optional<platform::NoFollowFile> reader;
  // Built by hand instead of through Transfer(), because it needs the extra callback and is used
  // again for MatchesDownloaded.
  CFileTransfer transfer(
      42, FailureBoxes::kShown,
      {log_.log(), log_.file_managers(), [this] { return downloader_; }, meter_, boxes_,
       [&](const std::string& name) {
         heard.push_back(name);
         platform::NoFollowFileOpening opening =
             platform::NoFollowFile::OpenForReading(LocalFile());
         // A failure here returns from the callback only, not from the test; the check of reader
         // after the transfer is what then stops the test.
         ASSERT_TRUE(opening.opened()) << opening.reason;
         // Moved to a variable outside the callback so the file stays open while the transfer goes
         // on to its checks. Closing it here would leave the sharing untested.
         reader = std::move(opening.file);
       }});
  ASSERT_TRUE(transfer.TransferFile(download_.path(), "sub/app.dll", "UpdateFile1",
                                    static_cast<uint32_t>(bytes.size()), Crc(bytes),
                                    platform::Sha256Of(bytes)));
  ASSERT_TRUE(reader);
  // One byte more than the file holds, so a read that returns exactly bytes.size() also shows that
  // nothing follows the expected content.
  std::string read(bytes.size() + 1, '\0');
  EXPECT_EQ(reader->Read(read.data(), read.size()), bytes.size());
  read.resize(bytes.size());
  EXPECT_EQ(read, bytes);
  // Closes the first reader; the successful match below calls the callback again and opens a new
  // one.
  reader.reset();
  // A file an earlier run left is told of once it passed its checks: one that does not is
  // fetched again, and told of then.
  EXPECT_TRUE(
      transfer.MatchesDownloaded(download_.path(), "UpdateFile1", Crc(bytes), std::nullopt));
  // Flipping the lowest bit guarantees a different checksum, so this call must fail and add
  // nothing to heard.
  EXPECT_FALSE(
      transfer.MatchesDownloaded(download_.path(), "UpdateFile1", Crc(bytes) ^ 1u, std::nullopt));
  // One entry from the transfer and one from the match that passed; the failed match would have
  // made it three.
  EXPECT_EQ(heard, (std::vector<std::string>{"UpdateFile1", "UpdateFile1"}));
}

TEST_F(FileTransferTest, ALinkPlantedInPlaceOfTheDownloadIsNeverWrittenThrough) {
  ScopedTempFolder elsewhere;
  const std::string target = elsewhere.File("precious");
  WriteWholeFile(target, "not to be overwritten");
  // The link sits at the very path the transfer is about to create.
  if (!test_support::MakeSymbolicLink(target, LocalFile()))
    GTEST_SKIP() << "no symbolic links here (Windows grants them to administrators only)";
  PutOnShare("app.dll", "library bytes");
  ASSERT_TRUE(Transfer("sub/app.dll", 13, Crc("library bytes")));
  // Reading LocalFile() alone would not do: had the bytes gone through the link, they would read
  // back the same there. Only the target tells the two cases apart.
  EXPECT_EQ(ReadWholeFile(target), "not to be overwritten");
  EXPECT_EQ(ReadWholeFile(LocalFile()), "library bytes");
  const std::optional<platform::FoundFile> found = platform::FindFile(LocalFile());
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size, 13u) << "a file of its own now, not the link";
}

// A local file that cannot be written (here a file size limit, as a full disk) is the
// client's failure: said so with the system's reason, without the server's text or a dump.
TEST_F(FileTransferTest, UnwritableLocalFileSaysWhy) {
  if (test_support::IsWindows())
    GTEST_SKIP()
        << "Windows has no limit on the size of a process's files to stand for a full disk";
  const std::string bytes = Pattern(600000);
  PutOnShare("app.dll", bytes);
  // The statement runs in a child process, so the file size limit does not stay on the test
  // runner. Expectations that fail in the child would not reach the parent, hence the plain bools
  // and exit codes: 0 for success, 1 for a wrong outcome, 2 when no limit could be set.
  EXPECT_EXIT(
      {
        if (!test_support::LimitFileSize(100000)) {
          std::fputs("no file size limit here", stderr);
          std::_Exit(2);
        }
        const bool transferred =
            Transfer("sub/app.dll", static_cast<uint32_t>(bytes.size()), Crc(bytes));
        const std::string expected = "\tCritical error; Unable to write the local file:\t" +
                                     LocalFile() + "\r\n\tReason:\tFile too large\r\n";
        const bool box = boxes_.shown.size() == 1 && boxes_.shown[0].caption == "File error" &&
                         boxes_.shown[0].text.find("File too large") != std::string::npos;
        if (transferred || log_.Entries() != expected || !box) {
          // The child's stderr is the one place where a wrong log can be seen, as its memory is
          // gone once it exits.
          std::fputs(log_.Entries().c_str(), stderr);
          std::_Exit(1);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(FileTransferTest, WithoutExpectedCrcNothingIsComputedOrLogged) {
  PutOnShare("app.dll", "library bytes");
  // An expected CRC of 0 means no check, so even the success entry, which would carry the CRC, is
  // left out.
  ASSERT_TRUE(Transfer("sub/app.dll", 13, 0));
  EXPECT_EQ(ReadWholeFile(LocalFile()), "library bytes");
  EXPECT_EQ(log_.Entries(), "");
}

TEST_F(FileTransferTest, ExpectedSizeZeroSucceedsWithoutTouchingAnything) {
  downloader_ = nullptr;  // not even asked for
  // The size alone decides: the source does not exist and a nonzero CRC is given, yet the call
  // succeeds, since there is nothing to fetch.
  ASSERT_TRUE(Transfer("sub/missing.dll", 0, 1234));
  EXPECT_EQ(platform::LookUpPath(LocalFile()), platform::PathKind::kMissing);
  EXPECT_EQ(log_.Entries(), "");
}

TEST_F(FileTransferTest, NoDownloaderFailsQuietly) {
  downloader_ = nullptr;
  // Same null downloader as in the test above, but with a size of 13 it is needed, so the transfer
  // fails.
  EXPECT_FALSE(Transfer("sub/app.dll", 13, 0));
  EXPECT_EQ(log_.Entries(), "");
  EXPECT_TRUE(boxes_.shown.empty());
}

// Every failure: its log entries always, its message box only when the run is not silent.
class FileTransferFailureTest : public FileTransferTest,
                                public testing::WithParamInterface<FailureBoxes> {
 protected:
  // The one box a normal run shows, or none for a silent run.
  void ExpectBox(const std::string& text, const std::string& caption) {
    if (GetParam() == FailureBoxes::kNone) {
      EXPECT_TRUE(boxes_.shown.empty());
      return;
    }
    // Must be fatal, as the lines below index the first box.
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].owner, 42);
    EXPECT_EQ(boxes_.shown[0].text, text);
    EXPECT_EQ(boxes_.shown[0].caption, caption);
    EXPECT_EQ(boxes_.shown[0].style, platform::kMessageBoxIconError);
  }
};

// Runs each TEST_P of this suite twice, with and without boxes; the log expectations are the same
// in both runs.
INSTANTIATE_TEST_SUITE_P(Boxes, FileTransferFailureTest,
                         testing::Values(FailureBoxes::kShown, FailureBoxes::kNone));

TEST_P(FileTransferFailureTest, AnnouncedSizeThatDiffersFailsAfterTheFirstRead) {
  PutOnShare("app.dll", std::string(1000, 'q'));
  // The share announces 1000 bytes against 1200 expected. The CRC is 0, so only the size can fail
  // here.
  EXPECT_FALSE(Transfer("sub/app.dll", 1200, 0, GetParam()));
  const std::string log = log_.Entries();
  EXPECT_NE(log.find("\tFilename: sub/app.dll\r\nExpected file size: 1200\r\nActual file size: "
                     "1000\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(std::string(1000, 'q')), std::string::npos) << "the first chunk is dumped";
  EXPECT_EQ(ReadWholeFile(LocalFile()), "") << "nothing written before the check";
  ExpectBox(
      std::string(kFileErrorText) +
          "\r\n\r\nFilename: sub/app.dll\r\nExpected file size: 1200\r\nActual file size: 1000",
      "File download error");
}

TEST_P(FileTransferFailureTest, CrcMismatchIsLoggedWithBothValues) {
  PutOnShare("app.dll", "library bytes");
  // Same length, last letter changed: the size check passes with 13 bytes and the CRC alone
  // rejects the file.
  const uint32_t wrong = Crc("library bytez");
  EXPECT_FALSE(Transfer("sub/app.dll", 13, wrong, GetParam()));
  EXPECT_EQ(log_.Entries(),
            "\r\nFile CRC error. Exiting.\r\n"
            "\tFile:\tsub/app.dll\r\n"
            "\tExpected CRC:\t" +
                std::to_string(wrong) +
                "\r\n"
                "\tDetected CRC:\t" +
                std::to_string(Crc("library bytes")) + "\r\n");
  EXPECT_EQ(ReadWholeFile(LocalFile()), "library bytes") << "stays for the log's reader";
  ExpectBox("File CRC errors detected. See log file for details. Exiting.", "File Error");
}

TEST_P(FileTransferFailureTest, MissingSourceNamesWhereItWasLookedFor) {
  EXPECT_FALSE(Transfer("sub/missing.dll", 13, 0, GetParam()));
  EXPECT_EQ(log_.Entries(), "\tCritical error retrieving file:\tsub/missing.dll\r\n");
  // The box shows the full place, source plus relative path, while the log entry has the relative
  // path alone.
  ExpectBox("The update file server could not be found:\r\n" + downloader_->GetFilesSource() +
                "/sub/missing.dll",
            "Critical error");
}

TEST_P(FileTransferFailureTest, UnwritableDestinationFailsBeforeAnyDownload) {
  PutOnShare("app.dll", "library bytes");
  // A file where the download folder should be: nothing can be created below it.
  const std::string blocked = download_.File("blocked");
  WriteWholeFile(blocked, "not a folder");
  // A null downloader fails without a log entry or box, so the entry and box expected below also
  // prove that the local file is created first.
  downloader_ = nullptr;  // never reached
  EXPECT_FALSE(Transfer(blocked, "sub/app.dll", 13, 0, GetParam()));
  EXPECT_EQ(log_.Entries(), "\tCritical error; Unable to create a file:\t" +
                                JoinPath(blocked, "UpdateFile1") + "\r\n");
  ExpectBox("Unable to create a file", "File error");
}

TEST_P(FileTransferFailureTest, MoreBytesThanExpectedWithoutAnnouncedSize) {
  const std::string sent = std::string(700, 'a') + std::string(600, 'b');
  // No size to compare up front, so the excess shows only while reading: 700 bytes fit into 1200,
  // then 700 + 600 = 1300 do not.
  ScriptedDownloader server(log_.log(), -1, {sent.substr(0, 700), sent.substr(700)});
  downloader_ = &server;
  EXPECT_FALSE(Transfer("sub/app.dll", 1200, 0, GetParam()));
  const std::string log = log_.Entries();
  EXPECT_NE(log.find("Actual file size: 1300\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n" + std::string(600, 'b') + "\r\n\r\n---"), std::string::npos)
      << "the dump is the chunk that overflowed, alone";
  EXPECT_EQ(ReadWholeFile(LocalFile()), std::string(700, 'a')) << "the overflow is not written";
  ExpectBox(
      "The server sent something else\r\n\r\nFilename: sub/app.dll\r\n"
      "Expected file size: 1200\r\nActual file size: 1300",
      "File download error");
}

// The server went on after the whole file: what was kept has the file's size, and a later run
// that checks the size alone would install it, whatever the bytes.
TEST_F(FileTransferTest, MoreBytesAfterExactlyTheExpectedOnesLeaveNoFileThatLooksWhole) {
  // The opening tags are 12 characters, and 12 + 1188 = 1200, exactly the expected size. The first
  // two chunks, 700 and 500 bytes, complete it; the third brings 7 more, which makes the 1207 in
  // the log.
  const std::string page = "<html><body>" + std::string(1188, '.');
  ScriptedDownloader server(log_.log(), -1, {page.substr(0, 700), page.substr(700), "</body>"});
  downloader_ = &server;
  EXPECT_FALSE(Transfer("sub/app.dll", 1200, 0));
  EXPECT_NE(log_.Entries().find("Actual file size: 1207\r\n"), std::string::npos);
  // Unlike the 700 byte remainder of the test before, which no size check would accept, a kept
  // file of 1200 bytes would pass one, so it has to be removed.
  EXPECT_EQ(platform::LookUpPath(LocalFile()), platform::PathKind::kMissing);
}

TEST_P(FileTransferFailureTest, StreamThatEndsEarlyLeavesThePartBehind) {
  // After this chunk the queue is empty and the next read returns 0, which ends the stream 400
  // bytes short.
  ScriptedDownloader server(log_.log(), -1, {std::string(800, 'c')});
  downloader_ = &server;
  EXPECT_FALSE(Transfer("sub/app.dll", 1200, 0, GetParam()));
  EXPECT_NE(log_.Entries().find("Actual file size: 800\r\n"), std::string::npos);
  EXPECT_EQ(ReadWholeFile(LocalFile()), std::string(800, 'c'));
}

TEST_F(FileTransferTest, ErrorPageInPlaceOfTheFileIsDumpedUpToTheLimit) {
  const std::string page = "<html><body><h1>Not here</h1>" + std::string(5000, '.') + "</body>";
  ScriptedDownloader server(log_.log(), static_cast<int64_t>(page.size()), {page});
  downloader_ = &server;
  EXPECT_FALSE(Transfer("sub/app.dll", 1200, 0));
  const std::string log = log_.Entries();
  // The dump stops at 3000 bytes. The opening markup takes 29 of them, leaving 2971 dots, so the
  // closing tag never appears.
  const std::string dumped = "<html><body><h1>Not here</h1>" + std::string(3000 - 29, '.');
  EXPECT_NE(log.find("---\r\n" + dumped + "\r\n\r\n---"), std::string::npos) << log;
}

TEST_F(FileTransferTest, DumpNeverShowsAnEarlierFilesChunk) {
  PutOnShare("first.dll", "first file bytes");
  ScriptedDownloader mute_server(log_.log(), -1, {});  // answers with nothing at all
  // One object for both files, unlike Transfer(): a chunk kept from the first file could only show
  // up in the second file's dump if the object is reused.
  CFileTransfer transfer(
      0, FailureBoxes::kShown,
      {log_.log(), log_.file_managers(), [this] { return downloader_; }, meter_, boxes_});
  ASSERT_TRUE(transfer.TransferFile(download_.path(), "sub/first.dll", "UpdateFile1", 16, 0));
  // Takes effect on the existing transfer, because its function reads downloader_ anew at each
  // call.
  downloader_ = &mute_server;
  EXPECT_FALSE(transfer.TransferFile(download_.path(), "sub/second.dll", "UpdateFile2", 10, 0));
  const std::string log = log_.Entries();
  EXPECT_EQ(log.find("first file bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("Actual file size: 0\r\n"), std::string::npos) << log;
}

// Pieces reach the local file in batches; a file of several batches in uneven pieces arrives
// byte for byte, and one cut short leaves every byte that came, the last partial batch too.
TEST_F(FileTransferTest, LargeFileInUnevenPiecesArrivesWhole) {
  const std::string bytes = Pattern(700 * 1024 + 77);
  for (const bool cut_short : {false, true}) {
    SCOPED_TRACE(cut_short ? "cut short" : "whole");
    std::deque<std::string> pieces;
    const size_t sent = cut_short ? bytes.size() - 5000 : bytes.size();
    // Every third piece, from the first on, has 1000 bytes and the others kDownloadPieceSize, so
    // piece ends drift away from round offsets. The last piece is cut to what remains.
    for (size_t at = 0, step = 0; at < sent; ++step) {
      const size_t size = std::min<size_t>(step % 3 == 0 ? 1000 : kDownloadPieceSize, sent - at);
      pieces.push_back(bytes.substr(at, size));
      at += size;
    }
    ScriptedDownloader server(log_.log(), -1, std::move(pieces));
    downloader_ = &server;
    // The cut round sends 711877 of 716877 bytes and must fail. Both rounds write the same local
    // file, so the second also has to replace the whole file left by the first.
    EXPECT_EQ(Transfer("sub/app.dll", static_cast<uint32_t>(bytes.size()), Crc(bytes)), !cut_short);
    EXPECT_EQ(ReadWholeFile(LocalFile()), bytes.substr(0, sent));
  }
}

}  // namespace
}  // namespace transport
