#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/internet.h"
#include "platform/paths.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "unit/platform/internet_fixture.h"

namespace {

// The sanitizers' own memory (ASan's quarantine of freed blocks, TSan's shadow and history)
// says nothing of the client's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerMemory = true;
#else
constexpr bool kSanitizerMemory = false;
#endif

using internet_test::kRequestFlags;
using internet_test::ReadBody;
using platform::InternetRequest;
using platform::RequestCredential;

class InternetHttpTest : public internet_test::InternetTest {
 protected:
  // A sent GET on the plain HTTP server (or another port of it).
  InternetRequest Get(const std::string& path, uint16_t port = 0, uint32_t extra_flags = 0) {
    connection_ = session_.ConnectHttp("127.0.0.1", port == 0 ? servers_.Port("http_port") : port);
    InternetRequest request = connection_.OpenRequest("GET", path, kRequestFlags | extra_flags);
    EXPECT_TRUE(request.IsOpen());
    EXPECT_TRUE(request.AddHeaders("Accept: */*\r\n"));
    return request;
  }

  platform::InternetSession session_ = platform::InternetSession::Open(internet_test::kAgent);
  platform::InternetConnection connection_;
};

// Resident memory in bytes where the system shows it (/proc); none elsewhere.
std::optional<uint64_t> ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t total_pages = 0;
  uint64_t resident_pages = 0;
  if (!(statm >> total_pages >> resident_pages))
    return std::nullopt;
  return resident_pages * 4096;
}

TEST_F(InternetHttpTest, FileGivesStatusLengthLastModifiedAndBody) {
  InternetRequest request = Get("/hello.txt");
  ASSERT_TRUE(request.Send()) << platform::InternetLastError();
  EXPECT_EQ(request.StatusCode(), 200u);
  EXPECT_EQ(request.ContentLength(), 13u);
  EXPECT_EQ(request.LastModifiedText(), "Thu, 04 Mar 2021 05:06:07 GMT");
  const std::optional<platform::SystemTime> time = request.LastModifiedTime();
  ASSERT_TRUE(time.has_value());
  EXPECT_EQ(time->year, 2021);
  EXPECT_EQ(time->month, 3);
  EXPECT_EQ(time->day, 4);
  EXPECT_EQ(time->day_of_week, 4);
  EXPECT_EQ(time->hour, 5);
  EXPECT_EQ(time->minute, 6);
  EXPECT_EQ(time->second, 7);
  std::string body;
  ASSERT_TRUE(ReadBody(request, body));
  EXPECT_EQ(body, "Hello, world\n");
}

TEST_F(InternetHttpTest, MissingFileGives404WithTheServersPage) {
  InternetRequest request = Get("/missing.dll");
  ASSERT_TRUE(request.Send());
  EXPECT_EQ(request.StatusCode(), 404u);
  std::string body;
  ASSERT_TRUE(ReadBody(request, body));
  EXPECT_NE(body.find("<h1>Not here</h1>"), std::string::npos) << body;
  EXPECT_FALSE(request.LastModifiedText().has_value());
}

TEST_F(InternetHttpTest, ChunkedReplyHasNoContentLength) {
  InternetRequest request = Get("/chunked", servers_.Port("odd_http_port"));
  ASSERT_TRUE(request.Send());
  EXPECT_EQ(request.StatusCode(), 200u);
  EXPECT_FALSE(request.ContentLength().has_value());
  EXPECT_EQ(platform::InternetLastError(), platform::kHttpErrorHeaderNotFound);
  EXPECT_FALSE(request.LastModifiedTime().has_value());
  std::string body;
  ASSERT_TRUE(ReadBody(request, body));
  EXPECT_EQ(body, "first piece;second piece;third piece");
}

// A body cut short never shows as more than arrived; one running past Content-Length is cut
// at the announced length.
TEST_F(InternetHttpTest, BodyOfWrongLengthIsBoundedByWhatWasAnnouncedAndSent) {
  InternetRequest shorter = Get("/short", servers_.Port("odd_http_port"));
  ASSERT_TRUE(shorter.Send());
  EXPECT_EQ(shorter.ContentLength(), 100u);
  std::string body;
  (void)ReadBody(shorter, body);
  EXPECT_EQ(body, "0123456789");

  InternetRequest longer = Get("/long", servers_.Port("odd_http_port"));
  ASSERT_TRUE(longer.Send());
  EXPECT_EQ(longer.ContentLength(), 10u);
  body.clear();
  ASSERT_TRUE(ReadBody(longer, body));
  EXPECT_EQ(body, "0123456789");
}

// A server that stops sending mid-body is given up on after the receive time-out, the same on
// both targets (the setting is read when the session opens).
TEST_F(InternetHttpTest, AStalledBodyIsGivenUpAfterTheReceiveTimeOut) {
  const test_support::ScopedEnvironment timeout(platform::kReceiveTimeoutVariable, "2");
  session_ = platform::InternetSession::Open(internet_test::kAgent);
  InternetRequest request = Get("/stall", servers_.Port("odd_http_port"));
  ASSERT_TRUE(request.Send());
  const auto start = std::chrono::steady_clock::now();
  std::string body;
  EXPECT_FALSE(ReadBody(request, body)) << "a stall is no end of the body";
  const auto waited = std::chrono::steady_clock::now() - start;
  // WinINet waits to fill the whole buffer, so the piece read before the stall may be dropped.
  EXPECT_EQ(std::string("0123456789").rfind(body, 0), 0u) << body;
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_LT(waited, std::chrono::seconds(20)) << "the server holds the connection for minutes";
}

TEST_F(InternetHttpTest, LargeFileIsReadInPiecesWithConstantMemory) {
  InternetRequest request = Get("/large.bin");
  ASSERT_TRUE(request.Send());
  EXPECT_EQ(request.ContentLength(), internet_test::kLargeFileSize);
  const std::optional<uint64_t> before = ResidentBytes();
  char piece[internet_test::kPieceSize];
  uint64_t total = 0;
  bool content_matches = true;
  std::optional<uint64_t> peak = before;
  while (true) {
    uint32_t bytes_read = 0;
    ASSERT_TRUE(request.Read(piece, sizeof piece, bytes_read));
    if (bytes_read == 0)
      break;
    ASSERT_LE(bytes_read, sizeof piece);
    content_matches =
        content_matches && internet_test::IsLargeFileContent(std::string(piece, bytes_read), total);
    total += bytes_read;
    if (peak && total % (256 * 1024) < sizeof piece)
      peak = std::max(*peak, *ResidentBytes());
  }
  EXPECT_EQ(total, internet_test::kLargeFileSize);
  EXPECT_TRUE(content_matches);
  // A body held whole would add its 3 MiB.
  if (before && !kSanitizerMemory) {
    EXPECT_LT(*peak - *before, 1024u * 1024u);
  }
}

TEST_F(InternetHttpTest, CredentialsSetAfter401AreSentOnTheResend) {
  InternetRequest request = Get("/private/secret.txt");
  ASSERT_TRUE(request.Send());
  ASSERT_EQ(request.StatusCode(), 401u);
  std::string page;
  ASSERT_TRUE(ReadBody(request, page));
  ASSERT_TRUE(request.SetCredential(RequestCredential::kUserName, servers_.Text("website_user")));
  ASSERT_TRUE(
      request.SetCredential(RequestCredential::kPassword, servers_.Text("website_password")));
  ASSERT_TRUE(request.Send());
  EXPECT_EQ(request.StatusCode(), 200u);
  std::string body;
  ASSERT_TRUE(ReadBody(request, body));
  EXPECT_EQ(body, "the secret\n");
}

// WinINet keeps Basic credentials and connections for the whole process, so these exchanges
// run in a process of their own: a GET, then the same GET with credentials.
struct AuthCase {
  const char* name;
  bool through_proxy;
  const char* path;
  const char* user_key;
  const char* password;  // null: the right one
  const char* statuses;
};

TEST_F(InternetHttpTest, CredentialsInAFreshProcess) {
  const AuthCase cases[] = {
      {"website, wrong password", false, "/private/secret.txt", "website_user", "wrong", "401 401"},
      {"proxy, right password", true, "/hello.txt", "proxy_user", nullptr, "407 200"},
      // tinyproxy answers wrong proxy credentials with 401.
      {"proxy, wrong password", true, "/hello.txt", "proxy_user", "wrong", "407 401"},
  };
  const std::string helper =
      test_support::ProgramPath(test_support::TestProgramsFolder(), "internet_auth");
  for (const AuthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string password =
        c.password ? c.password : servers_.Text(c.through_proxy ? "proxy_password" : "");
    std::string command = "\"" + helper + "\" ";
    if (c.through_proxy)
      command += "--proxy=127.0.0.1:" + servers_.Text("proxy_port") + " ";
    command += "127.0.0.1 " + servers_.Text("http_port") + " " + c.path + " " +
               servers_.Text(c.user_key) + " " + password + " " + c.statuses;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}

// Linux trusts the CA given to the session; Windows the system's roots, into which the fixture
// put the test CA.
TEST_F(InternetHttpTest, HttpsWithTheTestCaTrusted) {
  session_.SetCaBundle(servers_.Text("ca_bundle"));
  InternetRequest request =
      Get("/hello.txt", servers_.Port("https_port"), platform::kInternetFlagSecure);
  ASSERT_TRUE(request.Send()) << platform::InternetLastError();
  EXPECT_EQ(request.StatusCode(), 200u);
  std::string body;
  ASSERT_TRUE(ReadBody(request, body));
  EXPECT_EQ(body, "Hello, world\n");
}

TEST_F(InternetHttpTest, HttpsTrustsTheCaBundleNamedByTheEnvironment) {
  if (std::getenv("VELLORO_CA_BUNDLE") == nullptr)
    GTEST_SKIP() << "VELLORO_CA_BUNDLE not set";
  InternetRequest request =
      Get("/hello.txt", servers_.Port("https_port"), platform::kInternetFlagSecure);
  ASSERT_TRUE(request.Send()) << platform::InternetLastError();
  EXPECT_EQ(request.StatusCode(), 200u);
}

TEST_F(InternetHttpTest, HttpsCertificateFromAnUntrustedRootIsRefused) {
  session_.SetCaBundle(servers_.Text("ca_bundle"));
  InternetRequest request =
      Get("/hello.txt", servers_.Port("untrusted_https_port"), platform::kInternetFlagSecure);
  EXPECT_FALSE(request.Send());
  const uint32_t error = platform::InternetLastError();
  if (platform::PreferredSeparator() == '/') {
    EXPECT_EQ(error, platform::kInternetErrorInvalidCa);
  } else {
    // Wine reports the revocation check it cannot make (no CRL for the test certificates)
    // after the untrusted root, so its code is one of the certificate errors.
    EXPECT_TRUE(error == platform::kInternetErrorInvalidCa ||
                error == platform::kInternetErrorCertNoRevocation ||
                error == platform::kInternetErrorCertRevocationFailed)
        << error;
  }
}

TEST_F(InternetHttpTest, ClosedPortFailsToSend) {
  // The fixture took this port from the system and nothing listens on it any more.
  InternetRequest request = Get("/hello.txt", servers_.Port("closed_port"));
  EXPECT_FALSE(request.Send());
  EXPECT_EQ(platform::InternetLastError(), platform::kInternetErrorCannotConnect);
}

}  // namespace
