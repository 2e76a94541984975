#include "xml/markup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform_session.h"
#include "support/crc32.h"
#include "support/text.h"
#include "xml/document.h"

namespace {

// The text CRC the tamper check computes over the markup.
uint32_t TextCrc(const std::string& text) {
  return support::CCrc32Static::ComputeText(std::string_view(text));
}

// Wine's get_xml writes characters outside ASCII in attribute values as hexadecimal
// references ("&#x65E5;"); MSXML and we write the characters. Markup of ours never holds "&#x"
// (a literal one is escaped to "&amp;#x"), so turning them back is safe for the comparison.
std::string WithCharactersForReferences(const std::string& markup) {
  std::string out;
  size_t i = 0;
  while (i < markup.size()) {
    const size_t semicolon = markup.find(';', i);
    if (markup.compare(i, 3, "&#x") == 0 && semicolon != std::string::npos) {
      const char32_t code =
          static_cast<char32_t>(std::stoul(markup.substr(i + 3, semicolon - i - 3), nullptr, 16));
      std::u16string unit;
      if (code > 0xFFFF) {
        unit += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        unit += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        unit += static_cast<char16_t>(code);
      }
      out += support::Utf16ToUtf8(unit);
      i = semicolon + 1;
    } else {
      out += markup[i++];
    }
  }
  return out;
}

std::string WithoutWhiteSpace(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
      out += c;
  }
  return out;
}

struct CorpusCase {
  const char* name;
  const char* document;
  const char* expected;  // the root's markup; white space does not count
};

const CorpusCase kCorpus[] = {
    {"white space between elements", "<Velloro>\n  <A>1</A>\r\n\t<B>two words</B>  </Velloro>\n",
     "<Velloro><A>1</A><B>two words</B></Velloro>"},
    {"attribute quoting", R"(<R a="x &amp; y" b='say "hi"' c="&lt;t&gt; >" d="it's"/>)",
     R"(<R a="x &amp; y" b="say &quot;hi&quot;" c="&lt;t&gt; &gt;" d="it's"/>)"},
    {"empty elements both ways", R"(<R><E></E><F/><G a="1"></G><H>  </H></R>)",
     R"(<R><E/><F/><G a="1"/><H/></R>)"},
    {"cdata kept", "<R><![CDATA[a < b && c > d]]><A/></R>",
     "<R><![CDATA[a < b && c > d]]><A/></R>"},
    {"comments kept", "<R><!-- note & more --><A>x</A><!--2--></R>",
     "<R><!-- note & more --><A>x</A><!--2--></R>"},
    {"predefined entities", "<R>&amp; &lt; &gt; &quot; &apos; > \" '</R>",
     "<R>&amp; &lt; &gt; \" ' &gt; \" '</R>"},
    {"character references", "<R a=\"&#66;\">&#65;&#x263A;&#x1F600;</R>",
     "<R a=\"B\">A\u263A\U0001F600</R>"},
    {"non-ascii text", "<R><N>Gr\u00FC\u00DFe</N><J t=\"\u65E5\u672C\">\u8A9E</J></R>",
     "<R><N>Gr\u00FC\u00DFe</N><J t=\"\u65E5\u672C\">\u8A9E</J></R>"},
    {"nested and mixed content",
     "<Velloro><Items><Item id=\"1\"><Name>a <b>bold</b> c</Name></Item></Items></Velloro>",
     "<Velloro><Items><Item id=\"1\"><Name>a <b>bold</b> c</Name></Item></Items></Velloro>"},
    {"declaration left out, inner processing instruction kept",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?outer x?><R><?app do this?><A/></R>",
     "<R><?app do this?><A/></R>"},
    {"declared entities stay references",
     "<!DOCTYPE R [<!ENTITY co \"Smith &amp; Co\"><!ENTITY el \"<b>x</b>\">]><R>&co; &el;<c/></R>",
     "<R>&co;&el;<c/></R>"},
    {"status file", "<Configuration>\r\n\t<NumExecutions>3</NumExecutions>\r\n</Configuration>\r\n",
     "<Configuration><NumExecutions>3</NumExecutions></Configuration>"},
    {"tamper checked document",
     "<Velloro>\n <UpdateVersion>2.0</UpdateVersion>\n <SecureCode>1A2B</SecureCode>\n</Velloro>",
     "<Velloro><UpdateVersion>2.0</UpdateVersion><SecureCode>1A2B</SecureCode></Velloro>"},
};

class XmlMarkupCorpusTest : public testing::TestWithParam<CorpusCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::PrepareThisThread()); }
};

// Ours must hash like MSXML's own get_xml where MSXML exists, and read as the expected markup
// everywhere.
TEST_P(XmlMarkupCorpusTest, MatchesExpectedAndPlatformMarkup) {
  const CorpusCase& c = GetParam();
  std::optional<xml::Document> document = xml::Document::Create();
  ASSERT_TRUE(document);
  ASSERT_TRUE(document->LoadXml(c.document));
  std::optional<xml::Node> root = document->DocumentElement();
  ASSERT_TRUE(root);
  const std::string ours = root->Xml();
  EXPECT_EQ(WithoutWhiteSpace(ours), WithoutWhiteSpace(c.expected));
  if (std::optional<std::string> platform_markup = root->dom().PlatformMarkup()) {
    EXPECT_EQ(TextCrc(ours), TextCrc(WithCharactersForReferences(*platform_markup)))
        << "platform: " << *platform_markup;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, XmlMarkupCorpusTest, testing::ValuesIn(kCorpus),
                         [](const testing::TestParamInfo<CorpusCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(XmlMarkupTest, EscapesMarkupCharacters) {
  EXPECT_EQ(xml::EscapeMarkupText("a<b>&'\""), "a&lt;b&gt;&amp;'\"");
  EXPECT_EQ(xml::EscapeMarkupAttribute("a<b>&'\""), "a&lt;b&gt;&amp;'&quot;");
}

}  // namespace
