#pragma once

// Shared by the HTTP and FTP downloader tests: the loopback servers and downloaders pointed at
// them that never pause and never probe a site outside this machine.

#include <gtest/gtest.h>

#include <string>

#include "support/captured_log.h"
#include "support/servers/loopback_servers.h"
#include "transport/http_file_downloader.h"

namespace transport_test {

class DownloaderServersTest : public testing::Test {
 protected:
  void SetUp() override {
    std::optional<test_support::LoopbackServers> servers = test_support::LoopbackServers::Load();
    ASSERT_TRUE(servers.has_value()) << "no loopback servers: run through ctest";
    servers_ = *servers;
  }

  [[nodiscard]] transport::HttpDownloaderOptions Options() const {
    transport::HttpDownloaderOptions options;
    options.probe_sites = {"http://127.0.0.1:" + servers_.Text("closed_port") + "/"};
    options.pause = [](uint32_t) {};
    const uint16_t ftp = servers_.Port("ftp_port");
    const uint16_t ftp2 = servers_.Port("ftp2_port");
    const std::string ftp2_host = servers_.Text("ftp2_host");
    options.ftp_port = [=](const std::string& host) { return host == ftp2_host ? ftp2 : ftp; };
    return options;
  }

  // A pair on this machine's HTTP server at `port_key`.
  [[nodiscard]] transport::ServerPair Pair(const std::string& scheme, const std::string& path,
                                           const std::string& port_key) const {
    transport::ServerPair pair;
    pair.config.scheme = scheme;
    pair.config.host_path = "127.0.0.1/" + path;
    pair.config.port = port_key.empty() ? "" : servers_.Text(port_key);
    return pair;
  }

  [[nodiscard]] transport::DownloaderServices Services() {
    log_.log().SetResponseTextSource(platform::InternetLastResponseText);
    return {log_.log(), nullptr};
  }

  // Reads the open file to its end in pieces.
  template <typename Downloader>
  static std::string ReadAll(Downloader& downloader) {
    std::string body;
    char piece[4096];
    uint32_t bytes_read = 0;
    while ((bytes_read = downloader.ReadDownloadFile(piece, sizeof piece)) > 0)
      body.append(piece, bytes_read);
    return body;
  }

  test_support::LoopbackServers servers_;
  test_support::CapturedLog log_;
};

}  // namespace transport_test
