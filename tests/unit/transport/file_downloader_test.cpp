// Locations every downloader builds from its server pair, and the file server derived from the
// configuration server.

#include "transport/file_downloader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/captured_log.h"
#include "transport/network_file_downloader.h"

namespace transport {
namespace {

// The transform for tests without variables: text comes back unchanged, so it also causes no log
// entry.
std::string Same(const std::string& text) {
  return text;
}

// Fills the configuration block alone and leaves the files block at its defaults, for the
// downloader's constructor to derive. The login and passive values are there so that a test can
// see them carried over.
ServerPair ConfigOnly(const std::string& scheme, const std::string& host_path,
                      const std::string& port = "") {
  ServerPair pair;
  pair.config.scheme = scheme;
  pair.config.host_path = host_path;
  pair.config.port = port;
  pair.config.user_name = "user";
  pair.config.password = "secret";
  pair.config.passive = 1;
  return pair;
}

TEST(JoinHostAndPortTest, PutsThePortAfterTheHost) {
  struct Case {
    const char* host_path;
    const char* port;
    const char* joined;
  };
  // The port goes in front of the first "/" that follows the host, or at the end when there is
  // none, as in "host:8080". Backslashes become slashes even when the port is empty and nothing is
  // inserted.
  const Case cases[] = {
      {"host/app/list.xml", "81", "host:81/app/list.xml"},
      {"host/app/list.xml", "", "host/app/list.xml"},
      {"host", "8080", "host:8080"},
      {"host\\app\\list.xml", "81", "host:81/app/list.xml"},
      {"host\\app\\list.xml", "", "host/app/list.xml"},
      // A scheme inside the host path: the port goes after the host, not after "http:".
      {"http://host/app", "81", "http://host:81/app"},
      {"http://host", "81", "http://host:81"},
      // "://" at the very start is no scheme: its own "/" is the first one.
      {"://host/app", "81", "::81//host/app"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinHostAndPort(c.host_path, c.port), c.joined) << c.host_path << " " << c.port;
  }
}

TEST(UrlSourcesTest, ConfigAndFilesSourcesOfADerivedFileServer) {
  test_support::CapturedLog log;
  // Constructing the downloader derives the file server: "host/app/list.xml" loses its last part
  // and the port is carried over, which gives the second location below.
  NetworkFileDownloader downloader(ConfigOnly("http://", "host/app/list.xml", "81"),
                                   {log.log(), Same});
  EXPECT_EQ(UrlConfigSource(downloader.servers(), Same), "http://host:81/app/list.xml");
  EXPECT_EQ(UrlFilesSource(downloader.servers(), Same), "http://host:81/app");
}

TEST(UrlSourcesTest, FilesSourceLosesTrailingSlashesAndBackslashes) {
  // This pair goes straight to UrlFilesSource without a downloader to derive anything, so the
  // files block is filled by hand. Its path ends in two backslashes, and both must go.
  ServerPair pair = ConfigOnly("ftp://", "host/list.xml");
  pair.separate_files = 1;
  pair.files.scheme = "ftp://";
  pair.files.host_path = "files.host\\updates\\\\";
  EXPECT_EQ(UrlFilesSource(pair, Same), "ftp://files.host/updates");
}

TEST(UrlSourcesTest, VariablesAreReplacedInTheWholeLocation) {
  const VariableTransform replace = [](const std::string& text) {
    std::string result = text;
    const size_t at = result.find("%Product%");
    // Without this test, text that lacks the variable would make replace throw, since npos lies
    // past the end. The 9 is the length of "%Product%".
    if (at != std::string::npos)
      result.replace(at, 9, "editor");
    return result;
  };
  const ServerPair pair = ConfigOnly("http://", "host/%Product%/list.xml");
  EXPECT_EQ(UrlConfigSource(pair, replace), "http://host/editor/list.xml");
}

TEST(NormaliseServersTest, DerivesTheFileServerFromTheConfigurationServer) {
  struct Case {
    const char* config_host;
    const char* files_host;
  };
  // The path is cut at its last "/", or at its last "\" if it has no "/". With neither, as in the
  // last row, the whole name stays.
  const Case cases[] = {
      {"host/app/list.xml", "host/app"},
      {"\\\\server\\share\\files\\list.xml", "\\\\server\\share\\files"},
      // "/" wins over "\" even when "\" comes later.
      {"host/app\\sub\\list.xml", "host"},
      {"list.xml", "list.xml"},
  };
  for (const Case& c : cases) {
    test_support::CapturedLog log;
    NetworkFileDownloader downloader(ConfigOnly("file:", c.config_host, "99"), {log.log(), Same});
    const ServerBlock& files = downloader.servers().files;
    EXPECT_EQ(files.host_path, c.files_host) << c.config_host;
    EXPECT_EQ(files.scheme, "file:");
    EXPECT_EQ(files.port, "99");
    EXPECT_EQ(files.user_name, "user");
    EXPECT_EQ(files.password, "secret");
    EXPECT_EQ(files.passive, 1u);
    // Same returned the host path unchanged, and only a changed one is logged.
    EXPECT_EQ(log.Entries(), "") << "nothing was transformed";
  }
}

TEST(NormaliseServersTest, LogsATransformedHostPath) {
  test_support::CapturedLog log;
  // Matches the complete host path and nothing shorter. The constructor must therefore transform
  // before it cuts off the file name: "%Share%" alone would pass through unchanged and the derived
  // folder would be wrong.
  const VariableTransform replace = [](const std::string& text) {
    return text == "%Share%\\list.xml" ? std::string("\\\\server\\share\\list.xml") : text;
  };
  NetworkFileDownloader downloader(ConfigOnly("file:", "%Share%\\list.xml"), {log.log(), replace});
  EXPECT_EQ(downloader.servers().files.host_path, "\\\\server\\share");
  // The configuration block keeps its text; the downloader's sources replace again.
  EXPECT_EQ(downloader.servers().config.host_path, "%Share%\\list.xml");
  EXPECT_EQ(log.Entries(), "\tTransform:\t%Share%\\list.xml, \\\\server\\share\\list.xml\r\n");
}

TEST(NormaliseServersTest, LeavesASeparateFileServerAsItIs) {
  test_support::CapturedLog log;
  ServerPair pair = ConfigOnly("file:", "host/app/list.xml", "81");
  pair.separate_files = 1;
  pair.files.scheme = "http://";
  pair.files.host_path = "other/files/";
  // The configuration block has a port and a login, yet none of it may leak into a file server
  // given separately. Its trailing slash stays too; the constructor does not tidy this block.
  NetworkFileDownloader downloader(pair, {log.log(), Same});
  EXPECT_EQ(downloader.servers().files.scheme, "http://");
  EXPECT_EQ(downloader.servers().files.host_path, "other/files/");
  EXPECT_EQ(downloader.servers().files.port, "");
  EXPECT_EQ(downloader.servers().files.user_name, "");
}

}  // namespace
}  // namespace transport
