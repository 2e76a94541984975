/*
 * Pins down the URL and time helpers with fixed inputs: splitting a URL, canonicalizing it,
 * parsing a header date and converting a calendar time to a file time. These are pure table checks
 * that need no server. The connection check at the end uses the shared fixture's ports instead.
 * Helpers that can refuse their input return an empty optional, so the loops assert a value before
 * they dereference it.
 */
#include <gtest/gtest.h>

#include "platform/internet.h"
#include "unit/platform/internet_fixture.h"

namespace {

using platform::SystemTime;
using platform::UrlParts;

struct CrackCase {
  const char* url;
  const char* scheme;
  const char* host;
  uint16_t port;
  const char* user_name;
  const char* password;
  const char* path;
  const char* extra;
};

// The port comes from the URL when given, else from the scheme: 80 for http, 443 for https, 21 for
// ftp. HTTPS in capitals still yields 443 while scheme and host keep their spelling. The extra
// part takes query and fragment together with the leading question mark, and a bare host leaves
// the path empty.
TEST(InternetUrlTest, CrackSplitsTheParts) {
  const CrackCase cases[] = {
      {"http://host/app/list.xml", "http", "host", 80, "", "", "/app/list.xml", ""},
      {"https://host:8443/a/b.dll", "https", "host", 8443, "", "", "/a/b.dll", ""},
      {"ftp://host/files/app.dll", "ftp", "host", 21, "", "", "/files/app.dll", ""},
      {"HTTPS://Host.Example/x", "HTTPS", "Host.Example", 443, "", "", "/x", ""},
      {"http://user:pw@127.0.0.1:81/list.xml?v=2#top", "http", "127.0.0.1", 81, "user", "pw",
       "/list.xml", "?v=2#top"},
      {"http://host", "http", "host", 80, "", "", "", ""},
  };
  for (const CrackCase& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<UrlParts> parts = platform::CrackInternetUrl(c.url);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->scheme, c.scheme);
    EXPECT_EQ(parts->host, c.host);
    EXPECT_EQ(parts->port, c.port);
    EXPECT_EQ(parts->user_name, c.user_name);
    EXPECT_EQ(parts->password, c.password);
    EXPECT_EQ(parts->path, c.path);
    EXPECT_EQ(parts->extra, c.extra);
  }
}

TEST(InternetUrlTest, CrackRefusesWhatIsNoUrl) {
  for (const char* url : {"host/app/list.xml", ""}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(platform::CrackInternetUrl(url).has_value());
  }
}

TEST(InternetUrlTest, CanonicalizeInBrowserMode) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://host/app/list.xml", "http://host/app/list.xml"},
      {"http://host:81/app/sub dir/file name.dll", "http://host:81/app/sub%20dir/file%20name.dll"},
      {"http://host/app/./sub/../file.dll", "http://host/app/file.dll"},
      {"http://host/a/b/../../../c.dll", "http://host/../c.dll"},
      {"http://host/already%20escaped.dll", "http://host/already%20escaped.dll"},
      {"http://host/p?q=a b", "http://host/p?q=a b"},
      {"http://host", "http://host/"},
  };
  for (const auto& [url, expected] : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(platform::CanonicalizeInternetUrl(url), expected);
  }
}

TEST(InternetUrlTest, InternetTimeFormats) {
  // The day of week sits between month and day, so this is Sunday (0), 6 November.
  const SystemTime expected{1994, 11, 0, 6, 8, 49, 37, 0};
  // The form servers send (RFC 1123); WinINet reads the older forms differently.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sun, 6 Nov 1994 08:49:37 GMT"}) {
    SCOPED_TRACE(text);
    const std::optional<SystemTime> time = platform::ParseInternetTime(text);
    ASSERT_TRUE(time.has_value());
    EXPECT_EQ(time->year, expected.year);
    EXPECT_EQ(time->month, expected.month);
    EXPECT_EQ(time->day, expected.day);
    EXPECT_EQ(time->day_of_week, expected.day_of_week);
    EXPECT_EQ(time->hour, expected.hour);
    EXPECT_EQ(time->minute, expected.minute);
    EXPECT_EQ(time->second, expected.second);
  }
}

// Units are 100 ns: 1970 lies 11,644,473,600 seconds after 1601, times 10,000,000. The 2000 case
// covers a leap day, and its 500 ms add 5,000,000 units. A year before 1601 or a month 13 gives no
// value.
TEST(InternetUrlTest, SystemTimeToFileTimeCountsFrom1601) {
  EXPECT_EQ(platform::FileTimeFromSystemTime({1601, 1, 1, 1, 0, 0, 0, 0}), 0u);
  EXPECT_EQ(platform::FileTimeFromSystemTime({1970, 1, 4, 1, 0, 0, 0, 0}), 116444736000000000u);
  EXPECT_EQ(platform::FileTimeFromSystemTime({2000, 2, 2, 29, 12, 0, 0, 500}), 125962992005000000u);
  EXPECT_FALSE(platform::FileTimeFromSystemTime({1600, 12, 0, 31, 0, 0, 0, 0}).has_value());
  EXPECT_FALSE(platform::FileTimeFromSystemTime({2021, 13, 0, 1, 0, 0, 0, 0}).has_value());
}

class InternetCheckTest : public internet_test::InternetTest {};

TEST_F(InternetCheckTest, CheckConnectionReachesOnlyListeningServers) {
  EXPECT_TRUE(
      platform::CheckInternetConnection("http://127.0.0.1:" + servers_.Text("http_port") + "/"));
  EXPECT_FALSE(
      platform::CheckInternetConnection("http://127.0.0.1:" + servers_.Text("closed_port") + "/"));
}

}  // namespace
