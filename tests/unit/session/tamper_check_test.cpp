#include "session/tamper_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "session_fixture.h"
#include "support/crc32.h"

namespace session {
namespace {

using session_test::SetSlot;
using ::testing::HasSubstr;
using ::testing::Not;

// The same number as the hex text set in the fixture's constructor and looked for in the log test.
// All of them have to change together.
constexpr uint32_t kBase = 0x5A5A1234;

uint32_t TextCrc(const std::string& span) {
  return support::CCrc32Static::ComputeText(span);
}

class TamperCheckTest : public testing::Test, public session_test::SessionFixture {
 protected:
  TamperCheckTest() { SetBase("5A5A1234"); }

  void SetBase(const std::string& hex) { SetSlot(record.security_code_base, hex); }

  bool Verify(const std::string& text) {
    std::optional<xml::Document> document = xml::Document::Create();
    EXPECT_TRUE(document && document->LoadXml(text)) << text;
    TamperCheck check(record, log, run_context, [this] { ++notices; });
    return check.VerifySecureCode(*document);
  }

  // The document with `children` and a SecureCode made for `span`, the protected text.
  static std::string Signed(const std::string& children, const std::string& span,
                            uint32_t base = kBase) {
    return "<Velloro>" + children + "<SecureCode>" + FormatSecureCode(base + TextCrc(span)) +
           "</SecureCode></Velloro>";
  }

  int notices = 0;
};

TEST_F(TamperCheckTest, AcceptsTheCodeOfTheSpanBeforeTheLastSecureCode) {
  const std::string children = "<A>x &amp; y</A><B k=\"v\"/>";
  EXPECT_TRUE(Verify(Signed(children, children)));
  EXPECT_THAT(LogText(), HasSubstr("\tSecurity code checking required\r\n"
                                   "\tSecurity code detected and derived correctly\r\n"));
}

TEST_F(TamperCheckTest, WhiteSpaceBetweenElementsDoesNotMatter) {
  // The code is made for the text without any white space between the elements, yet it must fit
  // the indented document as well. The second document shows that a leading space and 0x before
  // the code are accepted.
  const std::string code = FormatSecureCode(kBase + TextCrc("<A>x</A><B>y</B>"));
  EXPECT_TRUE(
      Verify("<?xml version=\"1.0\"?>\r\n<Velloro>\r\n\t<A>x</A>\n  <B>y</B>\r\n"
             "\t<SecureCode>" +
             code + "</SecureCode>\r\n</Velloro>\r\n"));
  EXPECT_TRUE(
      Verify("<Velloro><A>x</A><B>y</B><SecureCode> 0x" + code + "</SecureCode></Velloro>"));
}

TEST_F(TamperCheckTest, OneChangedCharacterIsRefusedAndLoggedWithoutTheBase) {
  const std::string code = FormatSecureCode(kBase + TextCrc("<A>version 1.2</A>"));
  EXPECT_FALSE(
      Verify("<Velloro><A>version 1.3</A><SecureCode>" + code + "</SecureCode></Velloro>"));
  // The derived code is logged as the plain CRC in decimal, without the base, whereas the security
  // code appears as the document gives it.
  const std::string log_text = LogText();
  EXPECT_THAT(log_text,
              HasSubstr("The security code of the update XML file does not match the expected "
                        "value, possibly due to file tampering. Update will terminate.\r\n"
                        "\tSecurity code:\t" +
                        code +
                        "\r\n"
                        "\tDerived code:\t" +
                        std::to_string(TextCrc("<A>version 1.3</A>")) + "\r\n"));
  EXPECT_THAT(log_text, Not(HasSubstr("5A5A1234")));
  EXPECT_THAT(log_text, Not(HasSubstr(std::to_string(kBase))));
  EXPECT_EQ(notices, 0) << "the notice is for test mode only";

  // Test mode adds the notice but does not soften the result: the document is still refused.
  run_context.run_mode = RunMode::kTest;
  EXPECT_FALSE(
      Verify("<Velloro><A>version 1.3</A><SecureCode>" + code + "</SecureCode></Velloro>"));
  EXPECT_EQ(notices, 1);
}

TEST_F(TamperCheckTest, WithoutBaseAndWithoutElementNothingIsChecked) {
  // "zz" has no leading hex digit and reads as 0, and 0 counts as having no base.
  for (const std::string base : {"", "0", "0x0", "zz"}) {
    SetBase(base);
    EXPECT_TRUE(Verify("<Velloro><A>anything</A></Velloro>")) << base;
  }
  // The first letter is left out so that both "Security" and "security" would be found.
  EXPECT_THAT(LogText(), Not(HasSubstr("ecurity")));
}

// With no base the expected code is the bare CRC, so a code that includes kBase no longer fits.
TEST_F(TamperCheckTest, WithoutBaseAPresentElementIsStillVerified) {
  SetBase("");
  EXPECT_TRUE(Verify(Signed("<A>x</A>", "<A>x</A>", 0)));
  EXPECT_FALSE(Verify(Signed("<A>x</A>", "<A>x</A>", kBase)));
}

TEST_F(TamperCheckTest, BaseWithoutElementIsASeriousError) {
  EXPECT_FALSE(Verify("<Velloro><A>x</A></Velloro>"));
  EXPECT_THAT(LogText(),
              HasSubstr("Serious error! The update client was built with a security code, but "
                        "the update XML file does not specify the SecureCode branch. "
                        "Exiting.\r\n"));
}

// With an attribute the start tag is serialised as <SecureCode kind="crc">, so the end of the span
// cannot be found in the text although the element exists. The log line differs from the one for a
// missing element.
TEST_F(TamperCheckTest, ElementNotSerialisedAsSecureCodeStartTagIsRefused) {
  EXPECT_FALSE(Verify("<Velloro><A>x</A><SecureCode kind=\"crc\">1</SecureCode></Velloro>"));
  EXPECT_THAT(LogText(), HasSubstr("\tSecurity code expected but not found in XML\r\n"));
}

TEST_F(TamperCheckTest, ElementsAfterTheSecureCodeAreRefusedWhenTheRecordHasABase) {
  // An early SecureCode protects nothing that follows it: with a base, that is refused.
  const std::string early = FormatSecureCode(kBase + TextCrc(""));
  // The code is right for the empty span before it, so the refusal is due to the element that
  // follows and not to a wrong sum.
  const std::string appended =
      "<Velloro><SecureCode>" + early + "</SecureCode><A>changed</A></Velloro>";
  EXPECT_FALSE(Verify(appended));
  EXPECT_THAT(LogText(), HasSubstr("\r\nThe update XML file has elements after its SecureCode, "
                                   "which the security code does not protect. Update will "
                                   "terminate.\r\n"));
  // An element inside the last SecureCode is after its start tag too.
  EXPECT_FALSE(Verify("<Velloro><SecureCode>" + early + "<A/></SecureCode></Velloro>"));
  // Comments and text after it carry nothing the client reads.
  EXPECT_TRUE(Verify("<Velloro><SecureCode>" + early + "</SecureCode><!-- note --></Velloro>"));
  // Without a base the check is the document's own, as before.
  SetBase("");
  EXPECT_TRUE(Verify("<Velloro><SecureCode>" + FormatSecureCode(TextCrc("")) +
                     "</SecureCode><A/></Velloro>"));
}

// substr(9) cuts off "<Velloro>", which is nine characters long, so that a root with an attribute
// can take its place.
TEST_F(TamperCheckTest, WhatLiesOutsideTheSpanIsNotProtected) {
  // The span starts after the root's start tag, attributes and all.
  EXPECT_TRUE(Verify("<Velloro edited=\"a &gt; b\">" + Signed("<A>x</A>", "<A>x</A>").substr(9)));
  // The span ends at the last SecureCode start tag; earlier ones deeper down are inside it.
  const std::string nested = "<A>x</A><B><SecureCode>tail</SecureCode></B>";
  EXPECT_TRUE(Verify(Signed(nested, nested)));
  // The nested SecureCode is ordinary protected text here: turning "tail" into "tale" changes the
  // CRC, and the last code no longer fits.
  EXPECT_FALSE(Verify(Signed("<A>x</A><B><SecureCode>tale</SecureCode></B>", nested)));
}

TEST_F(TamperCheckTest, SpanIsTheSerialisedFormOfTheMarkup) {
  // Whoever makes a code must compute it on this form and not on the source text: &#65; becomes A,
  // the quote entities become plain quotes, <E></E> becomes <E/>, and the CDATA section stays as
  // it is.
  const std::string serialised = "<A>A'\"</A><E/><![CDATA[<raw>]]>";
  EXPECT_TRUE(Verify("<Velloro><A>&#65;&apos;&quot;</A><E></E><![CDATA[<raw>]]><SecureCode>" +
                     FormatSecureCode(kBase + TextCrc(serialised)) + "</SecureCode></Velloro>"));
}

TEST(ReadHexNumber, ReadsLeadingHexDigits) {
  // Reading stops at the first character that is no hex digit, so "12zz" gives 0x12. Nine digits
  // do not wrap to 0x23456789 but stop at the largest value. Text without digits gives 0, the same
  // as having no base.
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"1A2b", 0x1A2B},
      {"0x1a2B", 0x1A2B},
      {"  ff", 0xFF},
      {"12zz", 0x12},
      {"", 0},
      {"0x", 0},
      {"g1", 0},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"123456789", 0xFFFFFFFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadHexNumber(c.text), c.value) << c.text;
  EXPECT_EQ(FormatSecureCode(0xAB), "000000AB");
}

}  // namespace
}  // namespace session
