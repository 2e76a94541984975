/*
 * Runs xml::Document and the nodes it hands out through path selection, attributes, text
 * gathering, encodings and refused loads. The tests share one pattern: a document is created,
 * filled by Load from a path, LoadBytes from raw bytes or LoadXml from decoded text, then read
 * through SelectNodes, SelectSingleNode or DocumentElement. A new load replaces what the object
 * held, and a refused one leaves it empty, which several tests rely on when they reuse one object.
 * Inputs that need a path are written to the fixture's temporary folder first.
 */
#include "xml/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_session.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/text.h"

namespace {

class XmlDocumentTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test goes on with a thread
  // that could not be prepared.
  void SetUp() override { ASSERT_TRUE(platform::PrepareThisThread()); }

  // For texts that must load. It uses EXPECT because the ASSERT macros return without a value and
  // so cannot stand in a function that returns one.
  static xml::Document Parsed(const std::string& text) {
    std::optional<xml::Document> document = xml::Document::Create();
    EXPECT_TRUE(document);
    EXPECT_TRUE(document->LoadXml(text)) << text;
    return *document;
  }

  // Reads the list to its end and keeps its order. A node without the attribute adds "?" instead
  // of being skipped, so a wrong match still shows in the compared result.
  static std::vector<std::string> Names(xml::NodeList list, const char* attribute) {
    std::vector<std::string> names;
    while (std::optional<xml::Node> node = list.NextNode()) {
      names.push_back(node->Attribute(attribute).value_or("?"));
    }
    return names;
  }

  test_support::ScopedTempFolder folder_;
};

// Two Items elements, so a path has to gather across parents; an Other between the File elements,
// which must not match; and a File inside File 3, which lies one level too deep for
// "Velloro/Items/File".
const char kItems[] =
    "<Velloro><Items><File n=\"1\"/><Other/><File n=\"2\"/></Items>"
    "<Items><File n=\"3\"><File n=\"nested\"/></File></Items></Velloro>";

TEST_F(XmlDocumentTest, SelectNodesGivesDocumentOrder) {
  xml::Document document = Parsed(kItems);
  xml::NodeList files = document.SelectNodes("Velloro/Items/File");
  EXPECT_EQ(files.Length(), 3u);
  EXPECT_EQ(Names(files, "n"), (std::vector<std::string>{"1", "2", "3"}));

  std::optional<xml::Node> items = document.SelectSingleNode("Velloro/Items");
  ASSERT_TRUE(items);
  // From a node the path starts at its children: only the first Items is searched, so 3 is absent.
  EXPECT_EQ(Names(items->SelectNodes("File"), "n"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Names(document.SelectNodes("Velloro/Items/File/File"), "n"),
            (std::vector<std::string>{"nested"}));
  // No match is an empty list, not an error.
  EXPECT_EQ(document.SelectNodes("Velloro/Items/Missing").Length(), 0u);
}

TEST_F(XmlDocumentTest, SelectSingleNodeTakesTheFirstMatchOrNone) {
  xml::Document document = Parsed(kItems);
  std::optional<xml::Node> first = document.SelectSingleNode("Velloro/Items/File");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->NodeName(), "File");
  EXPECT_EQ(first->Attribute("n"), "1");
  ASSERT_TRUE(document.SelectSingleNode("Velloro"));
  EXPECT_EQ(document.SelectSingleNode("Velloro")->NodeName(), "Velloro");

  // The first step names the document element; only plain element names are understood.
  for (const char* path : {"Items/File", "Other/Items", "Velloro/Nothing", "", "Velloro/",
                           "/Velloro/Items", "Velloro//File", "Velloro/Items[2]", "Velloro/*",
                           "Velloro/Items/@n", "Velloro/../Velloro"}) {
    EXPECT_FALSE(document.SelectSingleNode(path)) << path;
  }
  // The node does not match itself: this File is named File but holds no child of that name.
  EXPECT_FALSE(first->SelectSingleNode("File"));
}

TEST_F(XmlDocumentTest, AttributesInDocumentOrderWithReferencesExpanded) {
  xml::Document document = Parsed("<R z=\"last letter\" a=\"x &amp; &lt;y&gt; &#65;\" e=\"\"/>");
  std::optional<xml::Node> root = document.DocumentElement();
  ASSERT_TRUE(root);
  ASSERT_EQ(root->AttributeCount(), 3u);
  EXPECT_EQ(root->AttributeAt(0)->name, "z");
  EXPECT_EQ(root->AttributeAt(0)->text, "last letter");
  EXPECT_EQ(root->AttributeAt(1)->name, "a");
  EXPECT_EQ(root->AttributeAt(1)->text, "x & <y> A");
  // An attribute that is present but empty gives an empty string, while a missing one gives no
  // value; callers can tell the two apart.
  EXPECT_EQ(root->Attribute("e"), "");
  // The count is 3, so the valid indexes are 0 to 2 and the first one past the end gives nothing.
  EXPECT_FALSE(root->AttributeAt(3));
  EXPECT_FALSE(root->Attribute("missing"));
  EXPECT_FALSE(root->Attribute("Z"));  // names are case-sensitive
}

TEST_F(XmlDocumentTest, TextOfNestedNodes) {
  struct Case {
    const char* document;
    const char* text;
  };
  // Text joins all descendants in document order and trims the white space at both ends. Comments
  // and processing instructions add nothing, CDATA is taken literally, and an entity declared
  // inside the document is expanded, with the reference in its own value expanded too.
  const Case cases[] = {
      {"<A><B>x</B><C>y<D>z</D></C></A>", "xyz"},
      {"<A>\n  padded value \t\n</A>", "padded value"},
      {"<A>a<!-- not text -->b<?pi no?></A>", "ab"},
      {"<A><![CDATA[<raw> & ]]>c</A>", "<raw> & c"},
      {"<A>&amp;&lt;&gt;&quot;&apos;&#x263A;</A>", "&<>\"'\u263A"},
      {"<!DOCTYPE A [<!ENTITY co \"Smith &amp; Co\">]><A>&co;</A>", "Smith & Co"},
      {"<A><B/></A>", ""},
  };
  for (const Case& c : cases) {
    xml::Document document = Parsed(c.document);
    ASSERT_TRUE(document.DocumentElement()) << c.document;
    EXPECT_EQ(document.DocumentElement()->Text(), c.text) << c.document;
  }
}

// Files declare their encoding (or mark it with a byte-order mark) and are read in it, from
// their path or from their bytes alike.
TEST_F(XmlDocumentTest, LoadsFilesInTheirOwnEncoding) {
  const std::string text = "<R><V>Gr\u00FC\u00DFe \u263A</V></R>";
  const std::u16string wide = support::Utf8ToUtf16(text);
  // Both strings start with their byte-order mark, then take each unit in opposite byte order: "<"
  // is 0x003C, so it becomes 3C 00 in the first and 00 3C in the second.
  std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (const char16_t unit :
       support::Utf8ToUtf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + wide) {
    utf16le += static_cast<char>(unit & 0xFF);
    utf16le += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit & 0xFF);
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* value;
  };
  // The Latin-1 row expects a shorter value because that encoding has no U+263A.
  const Case cases[] = {
      {"utf16le.xml", utf16le, "Gr\u00FC\u00DFe \u263A"},
      {"utf16be.xml", utf16be, "Gr\u00FC\u00DFe \u263A"},
      {"utf8bom.xml", "\xEF\xBB\xBF" + text, "Gr\u00FC\u00DFe \u263A"},
      {"latin1.xml",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R><V>Gr\xFC\xDF"
       "e</V></R>",
       "Gr\u00FC\u00DFe"},
  };
  for (const Case& c : cases) {
    const std::string path = folder_.File(c.name);
    test_support::WriteWholeFile(path, c.bytes);
    std::optional<xml::Document> document = xml::Document::Create();
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->Load(path)) << c.name;
    std::optional<xml::Node> value = document->SelectSingleNode("R/V");
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(value->Text(), c.value) << c.name;

    // The same object is loaded again, so the value has to be selected anew from the new tree.
    ASSERT_TRUE(document->LoadBytes(c.bytes)) << c.name;
    value = document->SelectSingleNode("R/V");
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(value->Text(), c.value) << c.name;
  }
  // Without a mark or a declaration the bytes are UTF-8; what is not well-formed loads nothing.
  std::optional<xml::Document> document = xml::Document::Create();
  ASSERT_TRUE(document);
  ASSERT_TRUE(document->LoadBytes(text));
  EXPECT_EQ(document->SelectSingleNode("R/V")->Text(), "Gr\u00FC\u00DFe \u263A");
  // A mismatched end tag, no bytes at all, and UTF-16 cut inside a character: 9 bytes are the
  // mark, three whole units and half of the fourth.
  for (const std::string& bytes :
       {std::string("<R><V></R>"), std::string(), utf16le.substr(0, 9)}) {
    EXPECT_FALSE(document->LoadBytes(bytes));
    EXPECT_FALSE(document->DocumentElement());
  }
}

// A text is already decoded: a declaration naming another encoding must not re-decode it.
TEST_F(XmlDocumentTest, LoadXmlIgnoresTheDeclaredEncoding) {
  for (const char* encoding : {"ISO-8859-1", "UTF-16", "UTF-8"}) {
    xml::Document document = Parsed(std::string("<?xml version=\"1.0\" encoding=\"") + encoding +
                                    "\"?><R>Gr\u00FC\u00DFe</R>");
    ASSERT_TRUE(document.DocumentElement()) << encoding;
    EXPECT_EQ(document.DocumentElement()->Text(), "Gr\u00FC\u00DFe") << encoding;
  }
}

TEST_F(XmlDocumentTest, FailedLoadsLeaveNoDocument) {
  std::optional<xml::Document> document = xml::Document::Create();
  ASSERT_TRUE(document);
  EXPECT_FALSE(document->DocumentElement());

  // A good document comes first, so the first refusal below also proves that the old tree is
  // dropped and R/A can no longer be found.
  ASSERT_TRUE(document->LoadXml("<R><A>1</A></R>"));
  // In turn: a wrong end tag, nothing, no element, two root elements, and a repeated attribute.
  for (const char* text : {"<R><A>1</R>", "", "just text", "<R/><S/>", "<R a=\"1\" a=\"2\"/>"}) {
    EXPECT_FALSE(document->LoadXml(text)) << text;
    EXPECT_FALSE(document->DocumentElement()) << text;
    EXPECT_FALSE(document->SelectSingleNode("R/A")) << text;
    EXPECT_EQ(document->SelectNodes("R/A").Length(), 0u) << text;
  }

  const std::string broken = folder_.File("broken.xml");
  test_support::WriteWholeFile(broken, "<R><A></R>");
  EXPECT_FALSE(document->Load(broken));
  EXPECT_FALSE(document->Load(folder_.File("missing.xml")));
  // Nothing listens on port 1 of the loopback address.
  EXPECT_FALSE(document->Load("http://127.0.0.1:1/update.xml"));
  EXPECT_FALSE(document->DocumentElement());
}

TEST_F(XmlDocumentTest, NodesOutliveTheirDocumentObject) {
  std::optional<xml::Node> value;
  {
    xml::Document document = Parsed("<R><V>kept</V></R>");
    // The document object ends with this block, so the node itself must keep alive the tree it
    // points into.
    value = document.SelectSingleNode("R/V");
  }
  ASSERT_TRUE(value);
  EXPECT_EQ(value->Text(), "kept");
}

// External entities and DTDs are never read: a document cannot pull in a local file.
TEST_F(XmlDocumentTest, ExternalEntitiesAreNotRead) {
  // Both files really exist beside doc.xml, where the relative names lead; with them absent the
  // test would pass without proving anything.
  test_support::WriteWholeFile(folder_.File("secret.txt"), "SECRET");
  test_support::WriteWholeFile(folder_.File("outside.dtd"), "<!ENTITY d \"FROMDTD\">");
  const std::string path = folder_.File("doc.xml");
  test_support::WriteWholeFile(
      path, "<!DOCTYPE R SYSTEM \"outside.dtd\" [<!ENTITY x SYSTEM \"secret.txt\">]><R>a&x;b</R>");
  std::optional<xml::Document> document = xml::Document::Create();
  ASSERT_TRUE(document);
  // Refusing the document is accepted as well; the text is checked only if the load succeeds.
  if (document->Load(path)) {
    ASSERT_TRUE(document->DocumentElement());
    const std::string text = document->DocumentElement()->Text();
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  }
}

// A text of nested entities that would expand to a billion characters.
// MSXML takes a text of any length from a file or its bytes, so these loads do too; the
// parser's guards against entity expansion stay on every load.
TEST_F(XmlDocumentTest, LongTextsLoadAndEntityBlowUpsDoNot) {
  const std::string long_text(12 * 1024 * 1024, 'x');
  const std::string document = "<R><V>" + long_text + "</V></R>";
  const std::string path = folder_.File("long.xml");
  test_support::WriteWholeFile(path, document);
  std::optional<xml::Document> loaded = xml::Document::Create();
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->Load(path));
  // Sizes are compared, not texts, so a failure does not print 12 MiB.
  EXPECT_EQ(loaded->SelectSingleNode("R/V")->Text().size(), long_text.size());
  ASSERT_TRUE(loaded->LoadBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + document));
  EXPECT_EQ(loaded->SelectSingleNode("R/V")->Text().size(), long_text.size());

  // Refused by all three ways of loading, on an object that has just accepted the long text.
  const std::string blow_up = test_support::EntityBlowUpDocument("R");
  test_support::WriteWholeFile(path, blow_up);
  EXPECT_FALSE(loaded->Load(path));
  EXPECT_FALSE(loaded->LoadBytes(blow_up));
  EXPECT_FALSE(loaded->LoadXml(blow_up));
}

// The parser's reason, with the line it stopped at, for every way a document is refused;
// nothing after a load that worked.
TEST_F(XmlDocumentTest, RefusedLoadsSayWhy) {
  // 5000 elements inside each other around a single "x": well-formed, but refused for its depth.
  std::string deep;
  for (int i = 0; i < 5000; ++i)
    deep += "<D>";
  deep += "x";
  for (int i = 0; i < 5000; ++i)
    deep += "</D>";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"entity blow-up", test_support::EntityBlowUpDocument("R")},
      {"nesting", deep},
      {"broken", "<R>\n<A></R>"},
  };
  std::optional<xml::Document> document = xml::Document::Create();
  ASSERT_TRUE(document);
  // The good load in the middle must clear the reason, so the one found after LoadXml fails cannot
  // be left over from LoadBytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(document->LoadBytes(c.text));
    EXPECT_NE(document->LoadError().find("(line "), std::string::npos) << document->LoadError();
    ASSERT_TRUE(document->LoadXml("<R/>"));
    EXPECT_EQ(document->LoadError(), "");
    EXPECT_FALSE(document->LoadXml(c.text));
    EXPECT_NE(document->LoadError(), "");
  }
  // Off Windows the wording is checked too: "entit" matches both "entity" and "entities". This
  // takes cases[0], so the blow-up has to stay the first row.
  if (!test_support::IsWindows()) {
    EXPECT_FALSE(document->LoadBytes(cases[0].text));
    EXPECT_NE(document->LoadError().find("entit"), std::string::npos) << document->LoadError();
  }
}

}  // namespace
