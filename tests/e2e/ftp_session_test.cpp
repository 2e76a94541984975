// A check over FTP in this process: the client's own objects, an FTP downloader made from the
// record's pair and given the fixture's port, and the session judging the document it loads.
// It runs wherever the loopback servers run, also where port 21 cannot be had for the real
// client's runs (client_ftp_test.cpp).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/record_fields.h"
#include "platform/client_paths.h"
#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "startup/client_process.h"
#include "support/captured_log.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/servers/loopback_servers.h"
#include "support/test_files.h"
#include "transport/ftp_file_downloader.h"
#include "transport/server_selection.h"
#include "view/window_host.h"

namespace {

using test_support::ScopedTempFolder;
using testing::HasSubstr;
using testing::Not;

class FtpSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    std::optional<test_support::LoopbackServers> servers = test_support::LoopbackServers::Load();
    ASSERT_TRUE(servers.has_value()) << "no loopback servers: run through ctest";
    servers_ = *servers;
    ASSERT_TRUE(platform::PrepareThisThread());
    Set("primary.config.scheme", "ftp://");
    Set("primary.config.host", "127.0.0.1/conf/e2e/update.xml");
    Set("logging_enabled", "1");
  }

  void Set(const std::string& field, const std::string& value) {
    ASSERT_EQ(config::SetRecordField(record_, field, value), std::nullopt);
  }

  // Loads the document over FTP and lets the session evaluate it; the log is returned in `log`.
  bool Check(std::string& log) {
    bool needed = false;
    {
      // A client in the scratch folder, where its status file goes too.
      startup::ClientProcess process(
          record_, platform::ClientPaths::Of(folder_.File("update-client"), temp_.File("")),
          {host_, clock_, message_boxes_, windows_});
      process.log.Open(folder_.File("ClientLog.txt"), false);
      const transport::ServerPair pair = transport::BuildServerPair(
          process.configuration, transport::ServerPairKind::kPrimary,
          [&process](const std::string& text) { return process.variables.ReplaceVariables(text); });
      transport::HttpDownloaderOptions options;
      options.probe_sites = {"http://127.0.0.1:" + servers_.Text("closed_port") + "/"};
      options.pause = [](uint32_t) {};
      const uint16_t port = servers_.Port("ftp_port");
      options.ftp_port = [port](const std::string&) { return port; };
      transport::FTPFileDownloader downloader(
          pair, {process.log, nullptr, &process.status, &process.credentials_prompt}, options);
      EXPECT_EQ(downloader.GetConfigSource(), "ftp://127.0.0.1/conf/e2e/update.xml");
      EXPECT_EQ(downloader.GetFilesSource(), "ftp://127.0.0.1/conf/e2e");
      EXPECT_TRUE(downloader.Connect());
      const std::optional<xml::Document> document = downloader.LoadDocument();
      EXPECT_TRUE(document.has_value());
      if (document)
        needed = process.Session().EvaluateDocument(*document);
    }
    log = test_support::LogFileText(folder_.File("ClientLog.txt"));
    return needed;
  }

  test_support::LoopbackServers servers_;
  ScopedTempFolder folder_;
  ScopedTempFolder temp_;
  test_support::ScopedEnvironment key_file_{"VELLORO_KEY_FILE", temp_.File("key")};
  config::ClientConfiguration record_{};
  test_support::RecordingHostApplication host_;
  test_support::FakeClock clock_;
  test_support::RecordingMessageBoxes message_boxes_;
  window_model::NoWindowHost windows_{"a test without windows"};
};

TEST_F(FtpSessionTest, FileToFetch) {
  Set("inbuilt_version", "1.0");
  std::string log;
  EXPECT_TRUE(Check(log));
  EXPECT_THAT(log, HasSubstr("\r\nChecking requirement for update\r\n"
                             "\tCurrent version:\t1.0\r\n"
                             "\tRemote version :\t2.0\r\n"));
  const size_t processing = log.find("\r\nProcessing...\r\n");
  ASSERT_NE(processing, std::string::npos) << log;
  EXPECT_NE(log.find("e2e-new.dll", processing), std::string::npos) << log;
}

TEST_F(FtpSessionTest, SameVersion) {
  Set("inbuilt_version", "2.0");
  std::string log;
  EXPECT_FALSE(Check(log));
  EXPECT_THAT(log,
              HasSubstr("\tRemote version :\t2.0\r\n\tA software update is not available\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Processing...")));
}

}  // namespace
