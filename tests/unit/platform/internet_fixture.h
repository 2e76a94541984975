#pragma once

// Shared by the internet tests: the loopback servers and reading a body as the downloaders do.

#include <gtest/gtest.h>

#include <string>

#include "platform/internet.h"
#include "support/servers/loopback_servers.h"

namespace internet_test {

inline constexpr uint32_t kPieceSize = 8192;
inline constexpr const char* kAgent = "VelloroAgent";
// Request flags as the HTTP downloader sends them.
inline constexpr uint32_t kRequestFlags =
    platform::kInternetFlagReload | platform::kInternetFlagExistingConnect |
    platform::kInternetFlagNoCacheWrite | platform::kInternetFlagKeepConnection |
    platform::kInternetFlagResynchronize | platform::kInternetFlagHyperlink |
    platform::kInternetFlagNeedFile;

class InternetTest : public testing::Test {
 protected:
  void SetUp() override {
    std::optional<test_support::LoopbackServers> servers = test_support::LoopbackServers::Load();
    ASSERT_TRUE(servers.has_value()) << "no loopback servers: run through ctest (its fixture "
                                        "starts them and sets VELLORO_TEST_SERVERS)";
    servers_ = *servers;
  }

  test_support::LoopbackServers servers_;
};

// Reads to the end in pieces of at most kPieceSize; false when a read fails.
inline bool ReadBody(platform::InternetRequest& request, std::string& body) {
  char piece[kPieceSize];
  while (true) {
    uint32_t bytes_read = 0;
    if (!request.Read(piece, sizeof piece, bytes_read))
      return false;
    if (bytes_read == 0)
      return true;
    if (bytes_read > sizeof piece)
      return false;
    body.append(piece, bytes_read);
  }
}

// The content of large.bin on the servers: byte i is i % 251.
inline bool IsLargeFileContent(const std::string& body, size_t offset = 0) {
  for (size_t i = 0; i < body.size(); ++i) {
    if (static_cast<unsigned char>(body[i]) != (offset + i) % 251)
      return false;
  }
  return true;
}

inline constexpr uint64_t kLargeFileSize = 3 * 1024 * 1024 + 123;

}  // namespace internet_test
