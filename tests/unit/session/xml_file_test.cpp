#include "session/xml_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/code_page.h"
#include "platform/platform_session.h"
#include "support/test_files.h"

namespace {

using session::XmlFile;

class XmlFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::PrepareThisThread()); }

  // A file as the status file reader sees it: base path "Configuration".
  void WriteRaw(const std::string& text) {
    // The bytes on disk are in the system's ANSI code page, with no XML declaration to say so;
    // Load has to cope with that.
    test_support::WriteWholeFile(path_, platform::Utf8ToAnsi(text));
  }
  bool LoadConfiguration(XmlFile& file) {
    file.SetBasePath("Configuration");
    return file.Load(path_);
  }

  // No permission manager: every caller gets the standard manager.
  PermissionManager::FileManagerFactory file_managers_{
      0, [](const std::string&, uint32_t) { return false; }};
  test_support::ScopedTempFolder folder_;
  // Initialised from folder_, so it must stay declared after it.
  std::string path_ = folder_.File("VelloroStatus.xml");
};

TEST_F(XmlFileTest, WritesTheLineFormatAndReadsItBack) {
  {
    // The inner scope ends the writer's life before the file is read.
    XmlFile file(file_managers_);
    ASSERT_TRUE(file.Create(path_));
    EXPECT_TRUE(file.WriteOpenTag("Configuration"));
    EXPECT_TRUE(file.WriteInt("NumExecutions", 3));
    EXPECT_TRUE(file.WriteInt("Offset", -12));
    EXPECT_TRUE(file.WriteElement("ApplicationVersion", "2.1.0.5"));
    // Writing an empty value counts as success although it adds no line.
    EXPECT_TRUE(file.WriteElement("PU", ""));
    EXPECT_TRUE(file.WriteElement("Note", "a<b & c>d \"q\" 'r' Gr\u00FC\u00DFe"));
    EXPECT_TRUE(file.WriteCloseTag("Configuration"));
  }
  // Pins the exact layout: one tab before each element, CRLF after each line, and only <, > and &
  // escaped, while both kinds of quote stay as they are.
  EXPECT_EQ(test_support::ReadWholeFile(path_),
            platform::Utf8ToAnsi("<Configuration>\r\n"
                                 "\t<NumExecutions>3</NumExecutions>\r\n"
                                 "\t<Offset>-12</Offset>\r\n"
                                 "\t<ApplicationVersion>2.1.0.5</ApplicationVersion>\r\n"
                                 "\t<Note>a&lt;b &amp; c&gt;d \"q\" 'r' Gr\u00FC\u00DFe</Note>\r\n"
                                 "</Configuration>\r\n"));

  XmlFile file(file_managers_);
  ASSERT_TRUE(LoadConfiguration(file));
  int32_t number = 0;
  EXPECT_TRUE(file.GetInt("NumExecutions", number));
  EXPECT_EQ(number, 3);
  EXPECT_TRUE(file.GetInt("Offset", number));
  EXPECT_EQ(number, -12);
  std::string text;
  EXPECT_TRUE(file.GetValue("Note", text));
  EXPECT_EQ(text, "a<b & c>d \"q\" 'r' Gr\u00FC\u00DFe");
  // The empty value was left out.
  text = "unchanged";
  EXPECT_FALSE(file.GetValue("PU", text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_FALSE(file.GetInt("PU", number));
  // For a missing name GetInt returns false and still sets the number, here from -12 to 1, whereas
  // GetValue leaves its output alone.
  EXPECT_EQ(number, 1);
}

TEST_F(XmlFileTest, GetIntReadsLeadingDigits) {
  WriteRaw(
      "<Configuration><A>42</A><B>12abc</B><C>abc</C><D></D><E>+5</E><F>99999999999</F>"
      "<G>-99999999999</G><H> 7 </H></Configuration>");
  XmlFile file(file_managers_);
  ASSERT_TRUE(LoadConfiguration(file));
  // An element that is present succeeds even without digits and gives 0. Values beyond 32 bits
  // stop at the nearest limit, so 99999999999 becomes INT32_MAX. Only the absent NumExecutions
  // returns false, with the default 1.
  const std::pair<const char*, int32_t> cases[] = {
      {"A", 42},        {"B", 12}, {"C", 0},
      {"D", 0},         {"E", 5},  {"F", INT32_MAX},
      {"G", INT32_MIN}, {"H", 7},  {"NumExecutions", 1}};
  for (const auto& [name, expected] : cases) {
    // None of the expected results is -100, so an output left untouched would show.
    int32_t value = -100;
    EXPECT_EQ(file.GetInt(name, value), std::string(name) != "NumExecutions") << name;
    EXPECT_EQ(value, expected) << name;
  }
}

TEST_F(XmlFileTest, AnotherRootAnswersNothing) {
  WriteRaw("<Other>\r\n\t<NumExecutions>3</NumExecutions>\r\n</Other>\r\n");
  XmlFile file(file_managers_);
  // Loading succeeds because the document is well formed; the base path matters only at lookup,
  // which is why it can be changed below without loading again.
  ASSERT_TRUE(LoadConfiguration(file));
  std::string text;
  EXPECT_FALSE(file.GetValue("NumExecutions", text));
  int32_t number = 0;
  EXPECT_FALSE(file.GetInt("NumExecutions", number));
  EXPECT_EQ(number, 1);
  // Without a base path the name is the whole path.
  file.SetBasePath("");
  EXPECT_TRUE(file.GetValue("Other/NumExecutions", text));
  EXPECT_EQ(text, "3");
}

// Read in pieces of 1024 bytes; characters that take several bytes straddle the pieces where
// the code page is UTF-8.
TEST_F(XmlFileTest, LongFileReadsBackWhole) {
  std::string value;
  // Every seventh character is a single byte. In UTF-8 the first value starts at offset 19, after
  // "<Configuration>" and "<V0>", and offset 1024 then falls on the second byte of a two-byte
  // character, so the first piece ends in mid-character.
  for (int i = 0; i < 700; ++i)
    value += (i % 7 == 0) ? "x" : "\u00FC";
  std::string text = "<Configuration>";
  for (int i = 0; i < 4; ++i)
    text += "<V" + std::to_string(i) + ">" + value + "</V" + std::to_string(i) + ">";
  text += "</Configuration>";
  WriteRaw(text);
  ASSERT_GT(test_support::ReadWholeFile(path_).size(), 2500u);

  XmlFile file(file_managers_);
  ASSERT_TRUE(LoadConfiguration(file));
  for (int i = 0; i < 4; ++i) {
    std::string read;
    ASSERT_TRUE(file.GetValue("V" + std::to_string(i), read));
    EXPECT_EQ(read, value);
  }
}

TEST_F(XmlFileTest, FailedLoadsKeepNoDocument) {
  XmlFile file(file_managers_);
  WriteRaw("<Configuration><A>1</A></Configuration>");
  ASSERT_TRUE(LoadConfiguration(file));

  // A is never closed, so parsing fails. The document loaded before must go too, or the lookup
  // would answer with the stale 1.
  WriteRaw("<Configuration><A>1</Configuration>");
  EXPECT_FALSE(file.Load(path_));
  std::string text;
  EXPECT_FALSE(file.GetValue("A", text));

  WriteRaw("<Configuration><A>1</A></Configuration>");
  ASSERT_TRUE(LoadConfiguration(file));
  file.Release();
  EXPECT_FALSE(file.GetValue("A", text));
  EXPECT_FALSE(file.Load(folder_.File("missing.xml")));
}

TEST_F(XmlFileTest, WritesNeedAnOpenFileAndWholeLines) {
  XmlFile file(file_managers_);
  EXPECT_FALSE(file.WriteOpenTag("Configuration"));
  EXPECT_FALSE(file.WriteInt("NumExecutions", 1));
  EXPECT_FALSE(file.Create(folder_.path()));  // a folder cannot be opened as the file
  EXPECT_FALSE(file.WriteOpenTag("Configuration"));

  ASSERT_TRUE(file.Create(path_));
  EXPECT_TRUE(file.WriteOpenTag("Configuration"));
  // "\t<L>" + value + "</L>\r\n" is 10 bytes besides the value.
  EXPECT_TRUE(file.WriteElement("L", std::string(1014, 'a')));
  EXPECT_FALSE(file.WriteElement("L", std::string(1015, 'b')));
  EXPECT_FALSE(file.WriteElement("L", std::string(340, '&')));  // escaping counts too
  EXPECT_TRUE(file.WriteCloseTag("Configuration"));
  ASSERT_TRUE(file.Create(folder_.File("other.xml")));  // closes the first file

  XmlFile reader(file_managers_);
  ASSERT_TRUE(LoadConfiguration(reader));
  std::string text;
  ASSERT_TRUE(reader.GetValue("L", text));
  EXPECT_EQ(text, std::string(1014, 'a'));
  // A refused element must leave nothing behind, not even a truncated line.
  EXPECT_EQ(test_support::ReadWholeFile(path_).find('b'), std::string::npos);
}

}  // namespace
