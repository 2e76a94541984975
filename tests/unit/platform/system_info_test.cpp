/*
 * Checks the facts the program gathers about its machine: system version, user, host, languages,
 * its own paths and the ANSI code page. The caching is tested with counted fake queries, whose
 * answers change in mid-test to show that a fact is asked for again until it is found and then
 * kept. The version table and the path splitting are tested with fixed input. The remaining tests
 * ask the real machine, so they check mostly the form of an answer and choose their expectations
 * by platform at run time.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/client_paths.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/system_facts.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

using platform::OsPlatform;
using platform::OsVersion;

// Tells the platforms apart by the path separator, so both branches of a test are compiled
// everywhere.
bool OnWindows() {
  return platform::PreferredSeparator() == '\\';
}

TEST(IdentifyOsVersionTest, VersionTable) {
  struct Case {
    OsVersion version;
    // Each bit stands for a family and not for one release: 98 and Me share 2, NT 3.51 and 4.0
    // share 4. A system outside the Windows families gets 127, which is 1+2+4+8+16+32+64, so it
    // matches a mask for any of them.
    uint32_t bit;  // 0: not recognised
    const char* name;
  };
  // Versions must match exactly and are not rounded to a neighbour: 4.20 lies between 98 and Me
  // and 5.3 follows 2003, yet neither is recognised. The same holds for versions above 6.0.
  const Case cases[] = {
      {{OsPlatform::kWindows9x, 4, 0, ""}, 1, "Windows 95"},
      {{OsPlatform::kWindows9x, 4, 10, ""}, 2, "Windows 98"},  // also Second Edition
      {{OsPlatform::kWindows9x, 4, 90, ""}, 2, "Windows Me"},
      {{OsPlatform::kWindows9x, 4, 20, ""}, 0, ""},
      {{OsPlatform::kWindowsNt, 3, 51, ""}, 4, "Windows NT"},
      {{OsPlatform::kWindowsNt, 4, 0, ""}, 4, "Windows NT"},
      {{OsPlatform::kWindowsNt, 5, 0, ""}, 8, "Windows 2000"},
      {{OsPlatform::kWindowsNt, 5, 1, ""}, 16, "Windows XP"},
      {{OsPlatform::kWindowsNt, 5, 2, ""}, 32, "Windows 2003"},
      {{OsPlatform::kWindowsNt, 5, 3, ""}, 0, ""},
      {{OsPlatform::kWindowsNt, 6, 0, ""}, 64, "Windows Vista"},
      {{OsPlatform::kWindowsNt, 6, 1, ""}, 0, ""},
      {{OsPlatform::kWindowsNt, 7, 0, ""}, 0, ""},
      {{OsPlatform::kWindowsNt, 10, 0, ""}, 0, ""},
      {{OsPlatform::kOther, 0, 0, "Linux 6.1.0"}, 127, "Linux 6.1.0"},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(entry.version.platform) << " "
                                    << entry.version.major << "." << entry.version.minor);
    const std::optional<OsIdentity> identity = IdentifyOsVersion(entry.version);
    // An unknown version gives no identity at all, rather than one with bit 0 and an empty name.
    if (entry.bit == 0) {
      EXPECT_FALSE(identity.has_value());
      continue;
    }
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->bit, entry.bit);
    EXPECT_EQ(identity->name, entry.name);
  }
}

// Queries that count their calls and answer what the test says.
struct FakeFacts {
  // Version 6.1 is one the table does not recognise, and user and host are empty, so each test
  // starts with nothing found.
  OsVersion version{OsPlatform::kWindowsNt, 6, 1, ""};
  std::optional<std::string> user;
  std::optional<platform::HostFacts> host;
  int version_calls = 0;
  int user_calls = 0;
  int host_calls = 0;

  // The queries hold a pointer to this object. It must outlive the SystemInfo and stay where it
  // is, and in return a field changed later is what the next query answers.
  SystemFactQueries Queries() {
    SystemFactQueries queries;
    queries.os_version = [this] {
      ++version_calls;
      return version;
    };
    queries.user_name = [this] {
      ++user_calls;
      return user;
    };
    queries.host_facts = [this] {
      ++host_calls;
      return host;
    };
    return queries;
  }
};

TEST(SystemInfoTest, UnrecognisedVersionIsLookedAtAgain) {
  FakeFacts facts;
  SystemInfo info(facts.Queries());
  EXPECT_EQ(info.OsBit(), 0u);
  EXPECT_EQ(info.OsName(), "unknown");
  // Nothing was recognised, so OsBit and OsName each had to ask: two calls.
  EXPECT_EQ(facts.version_calls, 2);

  facts.version = {OsPlatform::kWindowsNt, 5, 1, ""};
  // This third call finds the version, and OsBit below is answered from what was kept.
  EXPECT_EQ(info.OsName(), "Windows XP");
  EXPECT_EQ(info.OsBit(), 16u);
  EXPECT_EQ(facts.version_calls, 3);  // kept once found
}

TEST(SystemInfoTest, MissingFactsStayEmptyUntilFound) {
  FakeFacts facts;
  SystemInfo info(facts.Queries());
  EXPECT_EQ(info.UserName(), "");
  EXPECT_EQ(info.HostName(), "");
  EXPECT_EQ(info.IpAddress(), "");
  EXPECT_EQ(facts.user_calls, 1);
  // Host name and address come from one query. Both were asked for and neither was found, so it
  // ran twice, while the user query ran once.
  EXPECT_EQ(facts.host_calls, 2);

  facts.user = "Anna";
  facts.host = platform::HostFacts{"build-7", "127.0.0.7"};
  EXPECT_EQ(info.UserName(), "Anna");
  EXPECT_EQ(info.IpAddress(), "127.0.0.7");
  EXPECT_EQ(info.HostName(), "build-7");
  EXPECT_EQ(info.UserName(), "Anna");
  EXPECT_EQ(facts.user_calls, 2);
  // IpAddress made the third call and HostName took its answer from the same result. The second
  // UserName likewise added nothing to the user count of 2.
  EXPECT_EQ(facts.host_calls, 3);
}

TEST(PathFactsTest, OfAGivenPath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* drive;
    const char* base_name;
  };
  // The folder keeps its closing separator, even at a root. Only the last extension is cut from
  // the base name, so "my.client.exe" gives "my.client". Paths with slashes have no drive.
  const Case cases[] = {
      {"C:\\Program Files\\Acme\\update.exe", "C:\\Program Files\\Acme\\", "C:", "update"},
      {"C:\\update.exe", "C:\\", "C:", "update"},
      {"D:\\tools\\my.client.exe", "D:\\tools\\", "D:", "my.client"},
      {"/opt/acme/update", "/opt/acme/", "", "update"},
      {"/update", "/", "", "update"},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.path);
    const ClientPaths paths = ClientPaths::Of(entry.path, "T");
    EXPECT_EQ(paths.client_path, entry.path);
    EXPECT_EQ(paths.client_folder, entry.folder);
    EXPECT_EQ(paths.client_drive, entry.drive);
    EXPECT_EQ(paths.client_base_name, entry.base_name);
    // The temporary folder is taken as given; no separator is added to the "T".
    EXPECT_EQ(paths.temporary_folder, "T");
  }
}

TEST(PathFactsTest, OfThisProgram) {
  const ClientPaths paths = ClientPaths::OfThisProcess();
  const std::string& folder = paths.client_folder;
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), PreferredSeparator());
  // Searching backwards from position 0 can match only at the start, so this tests that the path
  // begins with the folder.
  EXPECT_EQ(paths.client_path.rfind(folder, 0), 0u) << paths.client_path;
  // This is the name of the test executable itself, so renaming the build target breaks the test.
  EXPECT_EQ(paths.client_base_name, "unit_platform");
  if (OnWindows()) {
    EXPECT_TRUE(std::regex_match(paths.client_drive, std::regex("[A-Za-z]:")))
        << paths.client_drive;
    EXPECT_EQ(folder.substr(0, 2), paths.client_drive);
  } else {
    EXPECT_EQ(paths.client_drive, "");
  }
  ASSERT_FALSE(paths.temporary_folder.empty());
  EXPECT_EQ(paths.temporary_folder.back(), PreferredSeparator());
}

TEST(SystemFactsTest, OfThisMachine) {
  const OsVersion version = platform::QueryOsVersion();
  // Built without queries, it asks the real machine, and its answers can be compared with the
  // direct query above.
  SystemInfo info;
  if (OnWindows()) {
    EXPECT_EQ(version.platform, OsPlatform::kWindowsNt);
    EXPECT_EQ(version.name, "");
  } else {
    EXPECT_EQ(version.platform, OsPlatform::kOther);
    // The whole name must match: one word, a space, then digits and dots. "Linux 6.1.0" passes,
    // but a kernel release with a suffix such as "-generic" must have been cut first.
    EXPECT_TRUE(std::regex_match(version.name, std::regex("[A-Za-z]+ [0-9][0-9.]*")))
        << version.name;
    EXPECT_EQ(info.OsBit(), 127u);
    EXPECT_EQ(info.OsName(), version.name);
    EXPECT_EQ(platform::ProfileLanguage(), 0u);
  }
  EXPECT_FALSE(info.UserName().empty());
  EXPECT_NE(platform::ThreadLocaleId(), 0u);
}

TEST(SystemFactsTest, UserInterfaceLanguages) {
  // Windows gives exactly one language, and its value depends on the machine, so it only has to be
  // set.
  if (OnWindows()) {
    const std::vector<uint32_t> languages = platform::UserUiLanguages();
    ASSERT_EQ(languages.size(), 1u);
    EXPECT_NE(languages[0], 0u);
    return;
  }
  const struct {
    const char* language;
    const char* all;
    const char* messages;
    const char* lang;
    // LC_ALL wins over LC_MESSAGES, and that over LANG. LANGUAGE is a list that goes before the
    // locale: "vi:xx:fr_CA" with a Polish LANG gives 0x42A, nothing for the unknown xx, 0xC0C, and
    // then 0x415 from LANG.
    std::vector<uint32_t> expected;
  } cases[] = {
      {"", "", "", "da_DK.UTF-8", {0x406}},
      {"", "", "hu_HU", "de_DE", {0x40E}},
      {"", "th_TH.UTF-8", "hu_HU", "", {0x41E}},
      {"vi:xx:fr_CA", "", "", "pl_PL.UTF-8", {0x42A, 0xC0C, 0x415}},
      {"de", "C", "", "", {}},  // the C locale ignores LANGUAGE
      {"", "", "", "", {}},
      {"", "", "", "xx_YY", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + "|" + c.all + "|" + c.messages + "|" + c.lang);
    // All four are set in each case, even to an empty text, so the settings of the machine running
    // the test cannot leak in.
    const test_support::ScopedEnvironment language("LANGUAGE", c.language);
    const test_support::ScopedEnvironment all("LC_ALL", c.all);
    const test_support::ScopedEnvironment messages("LC_MESSAGES", c.messages);
    const test_support::ScopedEnvironment lang("LANG", c.lang);
    EXPECT_EQ(platform::UserUiLanguages(), c.expected);
  }
}

// Resolving the host name must not ask a name server: run only where the hosts file has it.
TEST(SystemFactsTest, HostNameAndAddress) {
  // Wine shows the Linux root as drive Z: by default, so the same two files can be read from
  // there.
  const std::string root = OnWindows() ? "Z:\\" : "/";
  const std::string separator(1, platform::PreferredSeparator());
  std::string host_name = test_support::ReadWholeFile(
      root + "proc" + separator + "sys" + separator + "kernel" + separator + "hostname");
  // The kernel ends the name with a line break, which would spoil both the pattern and the
  // comparison below.
  while (!host_name.empty() && (host_name.back() == '\n' || host_name.back() == '\r')) {
    host_name.pop_back();
  }
  const std::string hosts = test_support::ReadWholeFile(root + "etc" + separator + "hosts");
  // Looks for a line with a dotted address, blanks, perhaps other names, and then the host name. A
  // blank or the end of the line must follow, so "build" is not found in "build-7".
  if (host_name.empty() ||
      !std::regex_search(hosts, std::regex("(^|\\n)[0-9.]+[ \\t]+([^\\n]*[ \\t])?" + host_name +
                                           "([ \\t]|\\r?\\n|$)"))) {
    GTEST_SKIP() << "the host name is not in the hosts file";
  }
  SystemInfo info;
  EXPECT_EQ(info.HostName(), host_name);
  EXPECT_TRUE(std::regex_match(info.IpAddress(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+")))
      << info.IpAddress();
}

TEST(CodePageTest, RoundTrip) {
  // The literal is broken before the "e" because a hexadecimal escape takes every hex digit that
  // follows, and "\x9Fe" would be read as one number.
  for (const char* text : {"", "plain text 123",
                           "Gr\xC3\xB6\xC3\x9F"
                           "e"}) {
    EXPECT_EQ(platform::AnsiToUtf8(platform::Utf8ToAnsi(text)), text);
  }
  // Greek is in neither Latin-1 nor Windows-1252; a UTF-8 code page keeps it.
  const std::string omega = platform::AnsiToUtf8(platform::Utf8ToAnsi("\xCE\xA9"));
  // The ANSI code page belongs to the machine, so both results are right: the letter where it can
  // be written, a question mark where it cannot.
  EXPECT_TRUE(omega == "\xCE\xA9" || omega == "?") << omega;
}

}  // namespace
}  // namespace platform
