#include "session/variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/client_paths.h"
#include "platform/platform_session.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/xml_dom.h"
#include "support/captured_log.h"
#include "support/scoped_environment.h"
#include "support/scoped_registry.h"
#include "support/test_files.h"
#include "support/text.h"

namespace session {
namespace {

using test_support::ScopedTempFolder;

// Fills a fixed UTF-16 slot of the record from UTF-8 text. At most N - 1 units are copied over a
// zeroed slot, so a terminator always remains: "abcdef" in a slot of four units becomes "abc" and
// a zero.
template <size_t N>
void SetSlot(char16_t (&slot)[N], const std::string& text) {
  const std::u16string units = support::Utf8ToUtf16(text);
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, units.data(), std::min(units.size(), N - 1) * sizeof(char16_t));
}

// The texts are public so that a test can change them between replacements. The remote version
// starts empty, as before a description has been read.
class FakeVersions : public VersionTexts {
 public:
  std::string CurrentVersion() override { return current; }
  std::string RemoteVersion() const override { return remote; }
  std::string current = "1.0.0.7";
  std::string remote;
};

platform::SystemFactQueries FakeFacts() {
  platform::SystemFactQueries queries;
  queries.os_version = [] {
    // Version 5.1 of the NT platform is what %Platform% must turn into "Windows XP".
    return platform::OsVersion{platform::OsPlatform::kWindowsNt, 5, 1, ""};
  };
  queries.user_name = [] { return std::optional<std::string>("jdoe"); };
  queries.host_facts = [] {
    return std::optional<platform::HostFacts>(platform::HostFacts{"build-07", "10.1.2.3"});
  };
  return queries;
}

// Answers false for whatever pipe is asked about, so the file managers do not depend on what runs
// on the test machine.
PermissionManager::FileManagerFactory::PipeProbe NoPipe() {
  return [](const std::string&, uint32_t) { return false; };
}

class VariablesTest : public testing::Test {
 protected:
  VariablesTest() {
    std::memset(&record_, 0, sizeof record_);
    SetSlot(record_.application_name, "Ledger Pro");
    SetSlot(record_.company_name, "Northwind");
    SetSlot(record_.company_email, "help@northwind.test");
    log_.Open(folder_.File("client.log"), false);
  }
  // XML files are read through the system's DOM, which needs COM on Windows.
  void SetUp() override { ASSERT_TRUE(platform::PrepareThisThread()); }

  std::string Replace(const std::string& text) { return replacer_.ReplaceVariables(text); }
  std::string Log() { return test_support::LogFileText(folder_.File("client.log")); }
  // A file in the scratch folder, its path as a description would give it.
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    test_support::WriteWholeFile(folder_.File(name), bytes);
    return folder_.File(name);
  }

  // The order of the members matters: the client paths and the log need the folder, the log needs
  // the file managers, and the replacer needs nearly all of them. Destruction runs in reverse, so
  // the log is gone before its folder is.
  ScopedTempFolder folder_;
  config::ClientConfiguration record_;
  platform::SystemInfo system_info_{FakeFacts()};
  FakeVersions versions_;
  PermissionManager::FileManagerFactory file_managers_{0, NoPipe()};
  clientlog::ClientLog log_{file_managers_};
  // A client in the scratch folder: "<ApplicationDir>" names it.
  const platform::ClientPaths client_ = platform::ClientPaths::Of(folder_.File("client"), "");
  VariableReplacer replacer_{record_, system_info_, versions_, client_, log_};
};

TEST_F(VariablesTest, FixedVariables) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Names match in exact case only, and a percent sign that belongs to no known name stays in the
  // text.
  const Case cases[] = {
      {"%Login%", "jdoe"},
      {"%Platform%", "Windows XP"},
      {"%IpAddress%", "10.1.2.3"},
      {"%HostName%", "build-07"},
      {"%ApplicationName%", "Ledger Pro"},
      {"%CompanyName%", "Northwind"},
      {"%CompanyEmail%", "help@northwind.test"},
      {"%CurrentVersion%", "1.0.0.7"},
      {"[%UpdateVersion%]", "[]"},  // no document read yet
      {"%ApplicationName% by %CompanyName%: %ApplicationName%",
       "Ledger Pro by Northwind: Ledger Pro"},
      {"%applicationname% %APPLICATIONNAME%", "%applicationname% %APPLICATIONNAME%"},
      {"100% %Login", "100% %Login"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Replace(c.text), c.expected);
  }
  // The replacer has already been used by now, so this shows that the version is asked for again
  // at each replacement.
  versions_.remote = "2.0";
  EXPECT_EQ(Replace("%CurrentVersion% -> %UpdateVersion%"), "1.0.0.7 -> 2.0");
}

TEST_F(VariablesTest, FixedVariablesInTableOrder) {
  // A value that holds a later variable is expanded again; an earlier one is not.
  SetSlot(record_.application_name, "%CompanyName% app %Login%");
  // The name first becomes "%CompanyName% app %Login%". The company's turn is still to come, so it
  // is expanded, but the login's turn has passed and its variable stays.
  EXPECT_EQ(Replace("%ApplicationName%"), "Northwind app %Login%");
}

TEST_F(VariablesTest, RegistryDefinitions) {
  test_support::ScopedRegistry registry;
  platform::RegistryKey key = platform::RegistryKey::Create(
      platform::Hive::kLocalMachine, registry.key(), platform::kKeyAllAccess);
  ASSERT_TRUE(key.IsOpen());
  ASSERT_TRUE(key.SetString("InstallPath", "D:\\Apps\\Ledger"));
  ASSERT_TRUE(key.SetString("Ledger Pro", "named after the application"));
  // Stored as an unsigned value, this is read back as a signed 32-bit number: 0xFFFFFFFE gives -2.
  ASSERT_TRUE(key.SetDword("Seats", 0xFFFFFFFEu));
  const std::string base = "HKEY_LOCAL_MACHINE\\" + registry.key();

  EXPECT_EQ(Replace("in [%VARIABLE " + base + "\\InstallPath|REG_SZ%]"), "in [D:\\Apps\\Ledger]");
  EXPECT_NE(Log().find("\tVariable replacement:\t" + base + "\\InstallPath, D:\\Apps\\Ledger\r\n"),
            std::string::npos);
  // The type is written in lower case here and is accepted all the same.
  EXPECT_EQ(Replace("%VARIABLE " + base + "\\Seats|reg_dword% seats"), "-2 seats");
  // Fixed variables are expanded in the location before it is read.
  EXPECT_EQ(Replace("%VARIABLE " + base + "\\%ApplicationName%|REG_SZ%"),
            "named after the application");
  // A value that does not exist leaves empty text, and the text around the definition is kept.
  EXPECT_EQ(Replace("<%VARIABLE " + base + "\\Missing|REG_SZ%>"), "<>");
}

TEST_F(VariablesTest, PlainFileDefinitions) {
  // The explicit length of 25 carries the bytes after the embedded zero into the file: 18 before
  // it, the zero itself and 6 after. The expanded value ends at the zero.
  const std::string note = WriteFile("note.txt", std::string("first line\r\nsecond\0hidden", 25));
  EXPECT_EQ(Replace("[%VARIABLE " + note + "|FILE%]"), "[first line\r\nsecond]");
  EXPECT_NE(Log().find("\tVariable replacement:\t" + note + ", first line\r\nsecond\r\n"),
            std::string::npos);

  const std::string big = WriteFile("big.txt", std::string(1500, 'x'));
  // A value read from a file is cut to 1023 characters, so the last 477 of the 1500 are dropped.
  EXPECT_EQ(Replace("%VARIABLE " + big + "|file%"), std::string(1023, 'x'));

  const std::string missing = folder_.File("missing.txt");
  EXPECT_EQ(Replace("[%VARIABLE " + missing + "|FILE%]"), "[]");
  EXPECT_NE(Log().find("\t\r\nErrors opening:\t" + missing + "\r\n"), std::string::npos);
}

TEST_F(VariablesTest, FileLocationsBeginningWithATag) {
  const std::string& client_folder = client_.client_folder;
  // The object's address in the name keeps it apart from other files in the client's folder.
  const std::string name = "variables_test_" + std::to_string(reinterpret_cast<uintptr_t>(this));
  // The folder's path is joined to the name directly, which relies on it ending with a separator.
  test_support::WriteWholeFile(client_folder + name, "beside the client");
  EXPECT_EQ(Replace("%VARIABLE <ApplicationDir>\\" + name + "|FILE%"), "beside the client");
  // A tag that is not known stands for the client's folder, too.
  EXPECT_EQ(Replace("%VARIABLE <NoSuchTag>/" + name + "|FILE%"), "beside the client");
  std::filesystem::remove(std::filesystem::u8path(client_folder + name));

  if (!test_support::IsWindows()) {
    // Off Windows, this environment variable supplies the folder for <WinDir>. The value ends with
    // a slash, like the client's folder.
    test_support::ScopedEnvironment windows("VELLORO_DIR_WINDIR", folder_.path() + "/");
    WriteFile("win.ini", "[fonts]");
    EXPECT_EQ(Replace("%VARIABLE <WinDir>\\win.ini|FILE%"), "[fonts]");
  }
}

TEST_F(VariablesTest, XmlFileDefinitions) {
  const std::string settings = WriteFile(
      "settings.xml", "<Configuration>\r\n\t<Edition>Team</Edition>\r\n</Configuration>\r\n");
  // The "@" divides the file's path from the path of the element inside it, which starts at the
  // root element.
  EXPECT_EQ(Replace("%VARIABLE " + settings + "@Configuration/Edition|FILE% edition"),
            "Team edition");

  // An element that is absent and a file that is absent both give empty text, but each has its own
  // log message.
  EXPECT_EQ(Replace("[%VARIABLE " + settings + "@Configuration/Seats|FILE%]"), "[]");
  EXPECT_NE(Log().find("\t\r\nVariable cannot be read from XML path:\tConfiguration/Seats\r\n"),
            std::string::npos);

  const std::string missing = folder_.File("missing.xml");
  EXPECT_EQ(Replace("[%VARIABLE " + missing + "@Configuration/Edition|FILE%]"), "[]");
  EXPECT_NE(Log().find("\t\r\nVariable cannot be read from XML file. Error opening file:\t" +
                       missing + "\r\n"),
            std::string::npos);

  // An empty element path is reported as a read error, with nothing after the comma where the path
  // would stand.
  EXPECT_EQ(Replace("[%VARIABLE " + settings + "@|FILE%]"), "[]");
  EXPECT_NE(Log().find("\t\r\nXML file read errors:\t" + settings + ", \r\n"), std::string::npos);
}

TEST_F(VariablesTest, MalformedDefinitions) {
  // No "|": the definition goes without a trace in the log.
  EXPECT_EQ(Replace("a%VARIABLE nothing here%b"), "ab");
  EXPECT_EQ(Log().find("nothing here"), std::string::npos);

  // An unknown type is logged twice: once as unknown and once as a replacement with an empty
  // value.
  EXPECT_EQ(Replace("a%VARIABLE C:\\x|REG_BINARY%b"), "ab");
  EXPECT_NE(Log().find("\tUnknown variable type:\tC:\\x, REG_BINARY\r\n"), std::string::npos);
  EXPECT_NE(Log().find("\tVariable replacement:\tC:\\x, \r\n"), std::string::npos);

  // Unclosed: left as it is, fixed variables still replaced.
  EXPECT_EQ(Replace("%ApplicationName% %VARIABLE C:\\x|FILE"), "Ledger Pro %VARIABLE C:\\x|FILE");
  // The keyword needs its space.
  EXPECT_EQ(Replace("%VARIABLEC:\\x|FILE%"), "%VARIABLEC:\\x|FILE%");
}

TEST_F(VariablesTest, AtMostTwentySixDefinitionsPerText) {
  std::string text;
  // The numbers make every definition different, because equal ones would be replaced together and
  // would not reach the limit.
  for (int i = 1; i <= 30; ++i)
    text += "[%VARIABLE n" + std::to_string(i) + "%]";
  std::string expected;
  for (int i = 1; i <= 26; ++i)
    expected += "[]";
  for (int i = 27; i <= 30; ++i)
    expected += "[%VARIABLE n" + std::to_string(i) + "%]";
  // Definitions n1 to n26 have no "|" and so become empty. The last four, n27 to n30, stay in the
  // text word for word.
  EXPECT_EQ(Replace(text), expected);

  // Repeats of one definition go in one pass.
  EXPECT_EQ(Replace("%VARIABLE same% %VARIABLE same%"), " ");
}

TEST_F(VariablesTest, ValuesMayHoldFurtherDefinitions) {
  const std::string inner = WriteFile("inner.txt", "innermost");
  const std::string outer = WriteFile("outer.txt", "<%VARIABLE " + inner + "|FILE%>");
  // The outer file's text replaces the first definition and is then searched again, which finds
  // the inner one. The angle brackets come from the outer file and stay.
  EXPECT_EQ(Replace("%VARIABLE " + outer + "|FILE%"), "<innermost>");
}

}  // namespace
}  // namespace session
