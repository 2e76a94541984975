// The real client against the faults an update meets on its way: a server that goes away
// mid-file or sends other bytes than the file list announces, a full disk, a destination that
// cannot be replaced, a client killed while it downloads, an archive that would write outside
// its folder, and two clients at once. Whatever happens, the application's folder ends as the
// old release or the new one, compared whole, and the log says why.
//
// The release comes from the odd HTTP server of the loopback servers, which sends a file
// whole, cut short, without a length or slowly, as the folder before its name asks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "release_folder.h"
#include "support/file_guards.h"
#include "support/small_volume.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace {

using e2e_test::Count;
using e2e_test::Find;
using e2e_test::Installed;
using e2e_test::LayRelease;
using e2e_test::Release;
using e2e_test::ReleaseFile;
using e2e_test::SameRelease;
using e2e_test::TakeRelease;
using test_support::JoinPath;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

constexpr uint32_t kVolumeKib = 256;
constexpr char kTransferFailed[] = "\tFile transfer error occured\r\n";

// Bytes that differ from place to place, so that a misplaced piece shows.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 31 + seed + i / 4096) % 251);
  return bytes;
}

const Release kOldRelease = {
    {"bin/one.dll", "old one"}, {"two.dll", "old two"}, {"data/three.dat", "old three"}};

// In list order: replaced, replaced (larger than the small volumes), added, replaced last in a
// folder of its own.
std::vector<ReleaseFile> NewRelease() {
  return {{"bin/one.dll", "new one, longer"},
          {"two.dll", Pattern(400 * 1024, 7)},
          {"four.txt", "added by 2.0"},
          {"data/three.dat", "new three"}};
}

class FaultMatrixTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    const std::string root = servers_.Folder("odd_files");
    ASSERT_FALSE(root.empty()) << "the loopback servers have no folder for releases";
    release_name_ = client_name_ + "-" + std::to_string(platform::TickCountMs().value_or(0));
    release_ = JoinPath(root, release_name_);
    ASSERT_EQ(platform::MakeDirectory(release_), platform::MakeDirectoryResult::kCreated);
    Set("primary.config.scheme", "http://");
    Set("primary.config.host",
        "127.0.0.1:" + servers_.Text("odd_http_port") + "/files/" + release_name_ + "/update.xml");
    Set("status_file", "Status.xml");
    LayRelease(App(), kOldRelease);
  }
  void TearDown() override { (void)platform::RemoveTree(release_); }

  [[nodiscard]] std::string App() const { return client_.File("app"); }

  // The release on the server; `served` holds bytes sent in place of a file's own.
  void Publish(const std::vector<ReleaseFile>& files, const Release& served = {}) {
    for (const ReleaseFile& file : files) {
      const auto other = served.find(file.name);
      WriteWholeFile(JoinPath(release_, e2e_test::ServedName(file.name)),
                     other == served.end() ? file.bytes : other->second);
    }
    WriteWholeFile(JoinPath(release_, "update.xml"), e2e_test::UpdateDocument(App(), files));
  }

  // A run that stopped before the installation: what the log says after the failing file's
  // line comes in this order, and the folder is still the old release.
  void ExpectNothingInstalled(const std::string& log, const std::string& file,
                              const std::vector<std::string>& said) {
    size_t at = Find(log, "\tDownload file:\t" + file);
    for (const std::string& text : said)
      at = Find(log, text, at);
    Find(log, kTransferFailed, at);
    EXPECT_THAT(log, Not(HasSubstr("File transfer status")));
    EXPECT_TRUE(SameRelease(TakeRelease(App()), kOldRelease));
  }

  // An installation that stopped at a file and put back `put_back` (newest first).
  void ExpectPutBack(const std::string& log, const std::string& failure,
                     const std::vector<std::string>& put_back) {
    size_t at = Find(log, failure, Find(log, "\tMoving files to directories\r\n"));
    for (const std::string& name : put_back)
      at = Find(log, name, at);
    if (!put_back.empty())
      Find(log, "\tThe files replaced so far were put back\r\n", at);
    EXPECT_THAT(log, Not(HasSubstr("Update was successful!")));
    EXPECT_THAT(log, Not(HasSubstr("Unable to put back")));
    EXPECT_TRUE(SameRelease(TakeRelease(App()), kOldRelease));
  }

  [[nodiscard]] std::string PutBackLine(const std::string& name) const {
    return "\tPut back:\t" + JoinPath(App(), Native(name)) + "\r\n";
  }
  [[nodiscard]] std::string RemovedLine(const std::string& name) const {
    return "\tRemoved the added file:\t" + JoinPath(App(), Native(name)) + "\r\n";
  }
  static std::string Native(std::string name) {
    for (char& c : name) {
      if (c == '/' && test_support::IsWindows())
        c = '\\';
    }
    return name;
  }

  std::string release_name_;
  std::string release_;
};

TEST_F(FaultMatrixTest, AFileThatDoesNotArriveAsListedIsNeverInstalled) {
  const std::vector<ReleaseFile> release = NewRelease();
  const std::string two = release[1].bytes;
  const std::string size = std::to_string(two.size());
  const std::string expected = "Expected file size: " + size + "\r\nActual file size: ";
  std::string other = two;
  other[other.size() / 2] = static_cast<char>(other[other.size() / 2] ^ 0x55);
  const std::string page =
      "<html><head><title>503 Service Unavailable</title></head><body><h1>The site is down for "
      "maintenance</h1></body></html>";
  struct Case {
    const char* what;
    std::string source;  // how the server sends it
    std::string served;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"the server gone mid-file", "cut/", two, {expected + std::to_string(two.size() / 2)}},
      {"more bytes than listed", "", two + "and more", {expected + std::to_string(two.size() + 8)}},
      {"fewer bytes than listed",
       "",
       two.substr(100),
       {expected + std::to_string(two.size() - 100)}},
      {"more bytes, no length sent", "unsized/", two + Pattern(20000, 3), {expected}},
      {"fewer bytes, no length sent",
       "unsized/",
       two.substr(100),
       {expected + std::to_string(two.size() - 100)}},
      {"other bytes of the same size",
       "",
       other,
       {"\r\nFile CRC error. Exiting.\r\n", "\tFile:\ttwo.dll\r\n"}},
      {"an HTML error page with status 200",
       "",
       page,
       {expected + std::to_string(page.size()),
        "\r\n-----------------------------------------------\r\n" + page}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case fetches the file afresh: a part kept by the one before could be reused.
    (void)platform::RemoveTree(DownloadFolder());
    std::vector<ReleaseFile> faulty = release;
    faulty[1].source = c.source;
    Publish(faulty, {{"two.dll", c.served}});
    ExpectNothingInstalled(RunClient(), c.source + "two.dll, " + size, c.said);
  }

  // What failed is fetched again, what had arrived whole is not.
  Publish(release);
  const std::string log = RunClient();
  EXPECT_THAT(log, Not(HasSubstr("\tDownload file:\tbin_one.dll")));
  ExpectInstalled(log, Find(log, "\tDownload file:\ttwo.dll, " + size));
  EXPECT_TRUE(SameRelease(TakeRelease(App()), Installed(release)));
}

TEST_F(FaultMatrixTest, AFullDiskStopsTheUpdateWithTheOldRelease) {
  const std::vector<ReleaseFile> release = NewRelease();
  Publish(release);
  const std::string client = EmbedClient();
  const std::string size = std::to_string(release[1].bytes.size());
  for (const bool application_folder : {false, true}) {
    SCOPED_TRACE(application_folder ? "the application's folder full" : "the download folder full");
    const std::string folder = application_folder ? App() : DownloadFolder();
    (void)platform::RemoveTree(folder);
    ASSERT_EQ(platform::MakeDirectory(folder), platform::MakeDirectoryResult::kCreated);
    std::string log;
    {
      const test_support::SmallVolume volume(folder, kVolumeKib);
      if (application_folder)
        LayRelease(App(), kOldRelease);
      if (volume.mounted()) {
        EXPECT_EQ(test_support::RunProgram(client, {"/Background"}), 0u);
      } else if (!application_folder && test_support::LimitFileSize(kVolumeKib * 1024)) {
        // No mount: a limit on the size of every file the client writes fills its disk too.
        std::printf("%s; the client's files are limited to %u KiB instead\n",
                    volume.reason().c_str(), kVolumeKib);
        EXPECT_EQ(test_support::RunProgram(client, {"/Background"}), 0u);
        test_support::RestoreFileSizeLimit();
      } else {
        GTEST_SKIP() << volume.reason();
      }
      log = ClientLog();
      if (application_folder) {
        ExpectPutBack(log, "\tError moving file:\t",
                      {PutBackLine("two.dll"), PutBackLine("bin/one.dll")});
      } else {
        ExpectNothingInstalled(log, "two.dll, " + size, {"\r\nFile download errors\r\n"});
      }
    }
    if (application_folder)
      LayRelease(App(), kOldRelease);  // what was on the volume went with it
  }
}

TEST_F(FaultMatrixTest, ADestinationThatCannotBeReplacedLeavesTheOldRelease) {
  Publish(NewRelease());
  struct Case {
    const char* what;
    std::string guarded;
    std::vector<std::string> undone;
  };
  const Case cases[] = {
      {"the first file", "bin/one.dll", {}},
      {"the last file",
       "data/three.dat",
       {RemovedLine("four.txt"), PutBackLine("two.dll"), PutBackLine("bin/one.dll")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log;
    {
      const test_support::UnreplaceableFile guard(JoinPath(App(), Native(c.guarded)));
      if (!guard.guarded())
        GTEST_SKIP() << guard.reason();
      log = RunClient();
    }
    ExpectPutBack(log, "\tError moving file:\t", c.undone);
  }
}

TEST_F(FaultMatrixTest, AClientKilledWhileItDownloadsGoesOnFromWhatIsVerified) {
  std::vector<ReleaseFile> release = NewRelease();
  release[1].bytes = Pattern(2 * 1024 * 1024, 11);
  release[1].source = "slow/";
  Publish(release);
  const std::string client = EmbedClient();

  // Killed once the first file is in and verified and the second has begun.
  platform::ChildProcess process = platform::ChildProcess::Start(client, {"/Background"});
  ASSERT_TRUE(process.IsStarted());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline && !process.Wait(0)) {
    if (!FetchedFile(2).empty() &&
        ClientLog().find("File download success:\tbin_one.dll") != std::string::npos) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(process.Terminate());
  (void)process.Wait(10000);
  EXPECT_EQ(FetchedFile(1), release[0].bytes);
  const size_t part = FetchedFile(2).size();
  EXPECT_GT(part, 0u);
  EXPECT_LT(part, release[1].bytes.size()) << "the kill came too late";
  EXPECT_THAT(ClientLog(), Not(HasSubstr("File transfer status")));
  EXPECT_TRUE(SameRelease(TakeRelease(App()), kOldRelease));

  release[1].source.clear();
  Publish(release);
  const std::string log = RunClient();
  const size_t kept = Find(log, "\tFile already downloaded\r\n");
  EXPECT_EQ(Count(log, "\tFile already downloaded\r\n"), 1u);
  EXPECT_THAT(log, Not(HasSubstr("\tDownload file:\tbin_one.dll")));
  ExpectInstalled(log, Find(log, "\tFile download success:\ttwo.dll, ", kept));
  EXPECT_TRUE(SameRelease(TakeRelease(App()), Installed(release)));
}

TEST_F(FaultMatrixTest, AnArchiveThatWouldWriteOutsideItsFolderIsRefusedWhole) {
  const std::string archive =
      test_support::ZipArchive({test_support::ZipFile("readme.txt", "inside"),
                                test_support::ZipFile("../outside.txt", "escaped")});
  Publish({{"bin/one.dll", "new one"}, {"bundle.zip", archive, "", " Unzip=\"True\""}});
  const std::string log = RunClient();
  ExpectPutBack(log, "\tUnable to extract zip files:\t", {PutBackLine("bin/one.dll")});
  EXPECT_EQ(platform::LookUpPath(client_.File("outside.txt")), platform::PathKind::kMissing);
}

TEST_F(FaultMatrixTest, TwoClientsAtOnceInstallTheReleaseOnce) {
  const std::vector<ReleaseFile> release = NewRelease();
  Publish(release);
  const std::string client = EmbedClient();
  platform::ChildProcess first = platform::ChildProcess::Start(client, {"/Background"});
  platform::ChildProcess second = platform::ChildProcess::Start(client, {"/Background"});
  ASSERT_TRUE(first.IsStarted());
  ASSERT_TRUE(second.IsStarted());
  EXPECT_EQ(first.Wait(60000), 0u);
  EXPECT_EQ(second.Wait(60000), 0u);
  // One log holds both runs whole: the one that got the instance installed, the other waited
  // for it and then found nothing newer.
  const std::string log = ClientLog();
  EXPECT_EQ(Count(log, "Logging started\r\n"), 2u) << log;
  EXPECT_EQ(Count(log, "\tEnd of recording\r\n"), 2u) << log;
  EXPECT_EQ(Count(log, "\r\nUpdate was successful!\r\n"), 1u) << log;
  Find(log, "\tA software update is not available\r\n", Find(log, "\tInstance already exists\r\n"));
  EXPECT_TRUE(SameRelease(TakeRelease(App()), Installed(release)));
}

}  // namespace
