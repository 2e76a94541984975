// The vendor tool's sign command, run as a real process, and the client's tamper check on what
// it writes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/client_configuration.h"
#include "config/signing_files.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/crypto.h"
#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "session/run_context.h"
#include "session/signature_check.h"
#include "session/tamper_check.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/text.h"
#include "xml/document.h"

namespace {

namespace fs = std::filesystem;
using test_support::IsWindows;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Signed by the Linux tool with base C0FFEE42; every client must accept it as it stands.
constexpr char kSignedByLinuxTool[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- made by hand -->\n"
    "<Velloro>\n"
    "  <UpdateVersion>2.4.1</UpdateVersion>\n"
    "  <Texts lang=\"en\" note=\"a &lt; b &amp; &quot;c&quot;\">\n"
    "    <Welcome>Caf\xC3\xA9 &amp; cr\xC3\xA8me, \xE2\x82\xAC 5 &gt; 4 &#x263A;</Welcome>\n"
    "    <Licence><![CDATA[<b>bold</b> & more]]></Licence>\n"
    "    <Empty></Empty>\n"
    "    <?note keep?>\n"
    "  </Texts>\n"
    "  <Quote>it's \"quoted\"</Quote>\n"
    "  <SecureCode>8A682DF8</SecureCode>\n"
    "</Velloro>\n";

// The old code sits in the middle and has four digits, so a signed copy shows that it was taken
// out and a new one added at the end. CRLF line ends, tabs, a two-byte character and an entity are
// there to be kept as they are.
constexpr char kDocument[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<Velloro>\r\n"
    "\t<UpdateVersion>1.2</UpdateVersion>\r\n"
    "\t<SecureCode>DEAD</SecureCode>\r\n"
    "\t<Text kind=\"a\">caf\xC3\xA9 &amp; more</Text>\r\n"
    "</Velloro>\r\n";

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// Takes a complete command line whose parts the caller has already quoted, and adds the
// redirections at its end. The two output files are overwritten by each run in the same folder.
ProcessResult RunCommand(const ScopedTempFolder& folder, std::string command) {
  const std::string out_file = folder.File("stdout.txt");
  const std::string err_file = folder.File("stderr.txt");
  command += " > " + Quote(out_file) + " 2> " + Quote(err_file);
  // cmd.exe /c drops the outermost pair of quotes of a line that starts with one.
  if (IsWindows())
    command = Quote(command);
  // The status is the exit code on Windows. On Linux the code is in bits 8 to 15, so a refusal
  // with 2 arrives as 512.
  const int status = std::system(command.c_str());
  ProcessResult result{IsWindows() ? status : (status >> 8) & 0xFF, ReadWholeFile(out_file),
                       ReadWholeFile(err_file)};
  for (std::string* text : {&result.out, &result.err}) {
    for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at))
      text->erase(at, 1);
  }
  return result;
}

// Each argument is quoted, also so that an empty one such as --product "" still reaches the tool
// as an argument of its own. There is no escaping: an argument must not hold a double quote, nor
// on Linux a character that the shell expands within quotes.
ProcessResult Sign(const ScopedTempFolder& folder, const std::vector<std::string>& arguments) {
  std::string command =
      Quote(test_support::ProgramPath(test_support::BuildFolder(), "velloro-config")) + " sign";
  for (const std::string& argument : arguments) {
    command += ' ';
    command += Quote(argument);
  }
  return RunCommand(folder, command);
}

class SignTest : public testing::Test {
 protected:
  SignTest() { platform::PrepareThisThread(); }

  // The client's verdict on the file with the given base in its record. Loaded from the path,
  // as the network share downloader does (MSXML on Windows).
  bool ClientAccepts(const std::string& path, const std::string& base) {
    // The braces value-initialise the record. The copy below writes no terminator of its own, so
    // the base relies on what the record already holds behind it, and it must fit the field.
    config::ClientConfiguration record{};
    const std::u16string wide = support::Utf8ToUtf16(base);
    wide.copy(record.security_code_base, wide.size());
    PermissionManager::FileManagerFactory file_managers(
        48219, [](const std::string&, uint32_t) { return false; });
    clientlog::ClientLog log(file_managers);
    // The run context and the tamper check both work with the record and the log, so those two are
    // made first and outlive them.
    session::RunContext run_context(record, log);
    // A document that does not load gives false just as a wrong code does.
    std::optional<xml::Document> document = xml::Document::Create();
    if (!document || !document->Load(path))
      return false;
    return session::TamperCheck(record, log, run_context).VerifySecureCode(*document);
  }

  // The product the client reads from the file, as the service will.
  static std::optional<std::string> ProductIn(const std::string& path) {
    // No value here can mean a file that failed to load, so a comparison with an expected name
    // fails in that case too.
    std::optional<xml::Document> document = xml::Document::Create();
    if (!document || !document->Load(path))
      return std::nullopt;
    return session::ProductOf(*document);
  }

  // Has to stay ahead of the two paths, which are built from it when the fixture is constructed.
  ScopedTempFolder folder_;
  std::string doc_ = folder_.File("list.xml");
  std::string out_ = folder_.File("signed.xml");
};

TEST_F(SignTest, SignedDocumentIsAcceptedAndKeepsItsText) {
  WriteWholeFile(doc_, kDocument);
  // The base is given with a prefix and in lower case, while the client's record below has "1A2B":
  // both spell the same number, so the code must match.
  const ProcessResult result = Sign(folder_, {doc_, "--base", "0x1a2b", "--out", out_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string text = ReadWholeFile(out_);
  // The old code went with its line; the new one is the last child, indented like the rest.
  EXPECT_EQ(text.substr(0, text.find("\t<SecureCode>")),
            "<?xml version=\"1.0\"?>\r\n<Velloro>\r\n\t<UpdateVersion>1.2</UpdateVersion>\r\n"
            "\t<Text kind=\"a\">caf\xC3\xA9 &amp; more</Text>\r\n");
  // The tab and the tag are 1 + 12 = 13 characters, so this is the position of the code's first
  // digit.
  const size_t code_at = text.find("\t<SecureCode>") + 13;
  EXPECT_EQ(text.substr(code_at + 8), "</SecureCode>\r\n</Velloro>\r\n");
  // The first character that is not an upper-case hexadecimal digit must be the one after the
  // eighth, so the code has exactly eight such digits, padded if the number is small.
  EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF", code_at), code_at + 8);
  EXPECT_EQ(ReadWholeFile(doc_), kDocument) << "--out leaves the document alone";
  EXPECT_TRUE(ClientAccepts(out_, "1A2B"));
  // A base that differs in its last digit alone must already be refused.
  EXPECT_FALSE(ClientAccepts(out_, "1A2C"));

  std::string changed = text;
  // The first "1.2" is in UpdateVersion, as the XML declaration says "1.0". One changed digit
  // outside the code is enough to make the code wrong.
  changed.replace(changed.find("1.2"), 3, "1.3");
  WriteWholeFile(out_, changed);
  EXPECT_FALSE(ClientAccepts(out_, "1A2B"));
}

TEST_F(SignTest, WithoutOutTheDocumentIsRewrittenAndSigningAgainChangesNothing) {
  WriteWholeFile(doc_, kDocument);
  // Eight digits is the longest base the tool takes, and this is the largest value they can hold.
  ASSERT_EQ(Sign(folder_, {doc_, "--base", "FFFFFFFF"}).exit_code, 0);
  const std::string once = ReadWholeFile(doc_);
  EXPECT_TRUE(ClientAccepts(doc_, "FFFFFFFF"));
  ASSERT_EQ(Sign(folder_, {doc_, "--base", "FFFFFFFF"}).exit_code, 0);
  // The second run meets a document that already ends with its own code. It takes that code out
  // before it computes the new one, so the result is the same to the byte and does not grow.
  EXPECT_EQ(ReadWholeFile(doc_), once);
  // No .signing file may be left beside the document once it has been rewritten.
  EXPECT_FALSE(fs::exists(fs::u8path(doc_ + ".signing")));
}

TEST_F(SignTest, DocumentsOfEveryShapeAreSigned) {
  // The shapes that make finding the right place hard: two old codes on one line, a root without
  // content, a SecureCode that is not a child of the root, tags inside comments, a ">" inside an
  // attribute or entity, and a document that is not UTF-8.
  struct Case {
    const char* name;
    std::string text;
    std::string expected_prefix;  // the output up to the new code
  } cases[] = {
      {"one line", "<Velloro><A>x</A><SecureCode>1</SecureCode><SecureCode/></Velloro>",
       "<Velloro><A>x</A><SecureCode>"},
      {"empty root", "<Velloro />", "<Velloro><SecureCode>"},
      {"nested code stays", "<Velloro>\n<B><SecureCode>in</SecureCode></B>\n</Velloro>\n",
       "<Velloro>\n<B><SecureCode>in</SecureCode></B>\n<SecureCode>"},
      {"doctype and comments",
       "<!DOCTYPE Velloro [<!ENTITY e \"a > b\">]>\n<!-- <Velloro> -->\n<Velloro a='>'>\n"
       "  <!-- </Velloro> --><A>&e;</A>\n</Velloro>",
       "<!DOCTYPE Velloro [<!ENTITY e \"a > b\">]>\n<!-- <Velloro> -->\n<Velloro a='>'>\n"
       "  <!-- </Velloro> --><A>&e;</A>\n  <SecureCode>"},
      {"latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Velloro><A>caf\xE9</A></Velloro>",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Velloro><A>caf\xE9</A><SecureCode>"},
  };
  for (const Case& c : cases) {
    WriteWholeFile(doc_, c.text);
    const ProcessResult result = Sign(folder_, {doc_, "--base", "77", "--out", out_});
    ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
    const std::string text = ReadWholeFile(out_);
    // The prefix runs up to and including the new opening tag, so it checks both what was kept and
    // where the code went. In the Latin-1 case the single byte E9 must survive without being
    // turned into UTF-8.
    EXPECT_EQ(text.substr(0, c.expected_prefix.size()), c.expected_prefix) << c.name;
    // The search starts behind the new tag, so a nested SecureCode that belongs to the content is
    // not counted, while an old one left behind would be.
    EXPECT_EQ(text.find("<SecureCode>", c.expected_prefix.size()), std::string::npos) << c.name;
    EXPECT_TRUE(ClientAccepts(out_, "77")) << c.name;
  }
}

TEST_F(SignTest, Utf16DocumentStaysUtf16) {
  const std::u16string text = u"<Velloro>\r\n\t<A>\u00E9\u20AC</A>\r\n</Velloro>\r\n";
  // The byte order mark for little-endian UTF-16.
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    // The low byte goes first, as the mark says: the euro sign 0x20AC is written as AC 20.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  WriteWholeFile(doc_, bytes);
  ASSERT_EQ(Sign(folder_, {doc_, "--base", "5", "--out", out_}).exit_code, 0);
  const std::string out = ReadWholeFile(out_);
  ASSERT_EQ(out.substr(0, 2), "\xFF\xFE");
  // The closing tag and its line end are 12 characters, or 24 bytes in UTF-16. All that comes
  // before them must be unchanged, since the code is inserted just ahead of the closing tag.
  EXPECT_EQ(out.substr(0, bytes.size() - 24), bytes.substr(0, bytes.size() - 24));
  EXPECT_TRUE(ClientAccepts(out_, "5"));
}

TEST_F(SignTest, BadInputIsRefusedWithExitCode2) {
  WriteWholeFile(doc_, kDocument);
  WriteWholeFile(folder_.File("broken.xml"), "<Velloro><A></Velloro>");
  WriteWholeFile(folder_.File("other.xml"), "<Other/>");
  // A base is one to eight hexadecimal digits with an optional 0x: nine digits, a prefix with
  // nothing behind it and a sign are all refused. The document itself is good, so those cases fail
  // for their arguments alone.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{doc_, "--base", "xyz"}, "is not a hexadecimal number"},
      {{doc_, "--base", "123456789"}, "is not a hexadecimal number"},
      {{doc_, "--base", "0x"}, "is not a hexadecimal number"},
      {{doc_, "--base", "-1"}, "is not a hexadecimal number"},
      {{doc_}, "usage"},
      {{doc_, "--base"}, "needs a value"},
      {{doc_, "--base", "1", "--base", "2"}, "repeated"},
      {{folder_.File("missing.xml"), "--base", "1"}, "cannot read"},
      {{folder_.File("broken.xml"), "--base", "1"}, "not a well-formed XML document"},
      {{folder_.File("other.xml"), "--base", "1"}, "root element"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = Sign(folder_, c.arguments);
    EXPECT_EQ(result.exit_code, 2) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  // No case here names an output file, so a tool that wrote before it had checked everything would
  // have rewritten this document.
  EXPECT_EQ(ReadWholeFile(doc_), kDocument);
}

// The text with the digits of its last SecureCode as XXXXXXXX, so that whole outputs compare.
std::string MaskCode(std::string text) {
  // The last occurrence is the code the tool adds, as it goes in at the end of the root. The tag
  // is 12 characters and the code 8, hence the 20 that must still fit. A text that is too short or
  // has no code is returned as it is.
  const size_t at = text.rfind("<SecureCode>");
  if (at != std::string::npos && at + 20 <= text.size())
    text.replace(at + 12, 8, "XXXXXXXX");
  return text;
}

TEST_F(SignTest, ProductIsWrittenBeforeTheCodeAndTheRestStaysAsItWas) {
  // A Product that is a child of the root keeps its place and attributes, and just its content is
  // replaced. If there is none, a new one becomes the root's first child with the indentation of
  // its neighbours. A Product deeper down is ordinary content and is left alone.
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> product;  // --product's value; none: not given
    std::string expected;
    std::string read_back;  // the product the client reads
    bool ascii = true;      // false: the Windows tool's command line is not UTF-8
  } cases[] = {
      {"inserted on its own line",
       "<?xml version=\"1.0\"?>\n<Velloro>\n  <UpdateVersion>1.2</UpdateVersion>\n</Velloro>\n",
       "Sample Application",
       "<?xml version=\"1.0\"?>\n<Velloro>\n  <Product>Sample Application</Product>\n"
       "  <UpdateVersion>1.2</UpdateVersion>\n  <SecureCode>XXXXXXXX</SecureCode>\n</Velloro>\n",
       "Sample Application"},
      {"inserted before a comment, CRLF and tabs",
       "<!-- <Velloro> -->\r\n<Velloro a='>'>\r\n\t<!-- first -->\r\n\t<A/>\r\n</Velloro>\r\n", "P",
       "<!-- <Velloro> -->\r\n<Velloro a='>'>\r\n\t<Product>P</Product>\r\n\t<!-- first -->\r\n"
       "\t<A/>\r\n\t<SecureCode>XXXXXXXX</SecureCode>\r\n</Velloro>\r\n",
       "P"},
      {"inserted in one line", "<Velloro><A>x</A></Velloro>", "P",
       "<Velloro><Product>P</Product><A>x</A><SecureCode>XXXXXXXX</SecureCode></Velloro>", "P"},
      {"inserted in an empty root", "<Velloro />", "P",
       "<Velloro><Product>P</Product><SecureCode>XXXXXXXX</SecureCode></Velloro>", "P"},
      {"inserted beside a nested one", "<Velloro><Texts><Product>x</Product></Texts></Velloro>",
       "P",
       "<Velloro><Product>P</Product><Texts><Product>x</Product></Texts>"
       "<SecureCode>XXXXXXXX</SecureCode></Velloro>",
       "P"},
      {"replaced",
       "<Velloro>\n  <A/>\n  <Product id=\"1\">Old <!-- c --> name</Product>\n</Velloro>", "New",
       "<Velloro>\n  <A/>\n  <Product id=\"1\">New</Product>\n"
       "  <SecureCode>XXXXXXXX</SecureCode>\n</Velloro>",
       "New"},
      {"replaced, empty element", "<Velloro><Product /><A/></Velloro>", "P",
       "<Velloro><Product>P</Product><A/><SecureCode>XXXXXXXX</SecureCode></Velloro>", "P"},
      {"escaped", "<Velloro><A/></Velloro>", "A & B <C> 'd'",
       "<Velloro><Product>A &amp; B &lt;C&gt; 'd'</Product><A/>"
       "<SecureCode>XXXXXXXX</SecureCode></Velloro>",
       "A & B <C> 'd'"},
      {"not ASCII", "<Velloro><A/></Velloro>", "Caf\xC3\xA9 \xE2\x82\xAC",
       "<Velloro><Product>Caf\xC3\xA9 \xE2\x82\xAC</Product><A/>"
       "<SecureCode>XXXXXXXX</SecureCode></Velloro>",
       "Caf\xC3\xA9 \xE2\x82\xAC", false},
      {"kept without --product", "<Velloro><Product>Kept &amp; Co</Product><A/></Velloro>",
       std::nullopt,
       "<Velloro><Product>Kept &amp; Co</Product><A/><SecureCode>XXXXXXXX</SecureCode></Velloro>",
       "Kept & Co"},
  };
  for (const Case& c : cases) {
    // Such a name would not reach the Windows tool as the UTF-8 bytes the case expects.
    if (IsWindows() && !c.ascii)
      continue;
    WriteWholeFile(doc_, c.text);
    std::vector<std::string> arguments = {doc_, "--base", "77", "--out", out_};
    // Without a value the option is left out entirely, which is different from passing an empty
    // name; the tool refuses the latter.
    if (c.product) {
      arguments.push_back("--product");
      arguments.push_back(*c.product);
    }
    const ProcessResult result = Sign(folder_, arguments);
    ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.err;
    // Comparing the whole masked text shows that nothing besides the product and the code has
    // changed.
    EXPECT_EQ(MaskCode(ReadWholeFile(out_)), c.expected) << c.name;
    EXPECT_TRUE(ClientAccepts(out_, "77")) << c.name << ": the code covers the product";
    // The name is read back through the client's own parser, so "A &amp; B" in the file has to
    // come out as "A & B".
    EXPECT_EQ(ProductIn(out_), c.read_back) << c.name;
    // The tool reports the plain name, not its escaped form, and also does so when the document
    // already had one and none was given.
    EXPECT_THAT(result.out, HasSubstr(out_ + ": Product \"" + c.read_back + "\"\n")) << c.name;
    EXPECT_EQ(ReadWholeFile(doc_), c.text) << c.name << ": --out leaves the document alone";
  }
}

TEST_F(SignTest, BadProductsAreRefusedAndNothingIsWritten) {
  WriteWholeFile(doc_, kDocument);
  // Two products leave it open which one counts, so this file is refused both with --product and
  // without it.
  WriteWholeFile(folder_.File("two.xml"),
                 "<Velloro><Product>A</Product><Product>B</Product></Velloro>");
  // This document declares a one-byte encoding, in which the UTF-8 bytes of a name with an accent
  // would be read as other characters.
  WriteWholeFile(
      folder_.File("latin1.xml"),
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Velloro><A>caf\xE9</A></Velloro>");
  // The limits are tried at their edges: 50 characters where 49 fit, and a blank at either end.
  // The bytes C2 85 are the control character U+0085 in UTF-8, so checking only for bytes below
  // 0x20 would not find it, whereas FF cannot occur in UTF-8 at all.
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
    bool ascii = true;
  } cases[] = {
      {{doc_, "--base", "1", "--product", ""}, "is empty"},
      {{doc_, "--base", "1", "--product", "A\tB"}, "control characters"},
      {{doc_, "--base", "1", "--product", "A\x1B[31m"}, "control characters"},
      {{doc_, "--base", "1", "--product", "A\xC2\x85"}, "control characters", false},
      {{doc_, "--base", "1", "--product", " A"}, "blank"},
      {{doc_, "--base", "1", "--product", "A "}, "blank"},
      {{doc_, "--base", "1", "--product", std::string(50, 'x')}, "slot holds at most 49"},
      {{doc_, "--base", "1", "--product", "A\xFF"}, "not valid UTF-8", false},
      {{doc_, "--base", "1", "--product"}, "needs a value"},
      {{doc_, "--base", "1", "--product", "A", "--product", "B"}, "repeated"},
      {{folder_.File("two.xml"), "--base", "1", "--product", "A"}, "more than one Product"},
      {{folder_.File("two.xml"), "--base", "1"}, "more than one Product"},
      {{folder_.File("latin1.xml"), "--base", "1", "--product", "Caf\xC3\xA9"},
       "ASCII names only",
       false},
  };
  for (const Case& c : cases) {
    if (IsWindows() && !c.ascii)
      continue;
    const ProcessResult result = Sign(folder_, c.arguments);
    EXPECT_EQ(result.exit_code, 2) << c.message << ": " << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.message));
    // The product line is printed for a signed document only, so a refused command must not have
    // announced one.
    EXPECT_EQ(result.out, "") << c.message;
  }
  EXPECT_EQ(ReadWholeFile(doc_), kDocument);
  // A refusal may not leave a half-written .signing file either, beside this document or the
  // Latin-1 one.
  EXPECT_FALSE(fs::exists(fs::u8path(doc_ + ".signing")));
  EXPECT_FALSE(fs::exists(fs::u8path(folder_.File("latin1.xml.signing"))));
}

TEST_F(SignTest, TheSignatureCoversTheProductAsWritten) {
  const std::string key = folder_.File("vendor.key");
  // Uses RunCommand directly, because Sign would put its own subcommand in front of the arguments.
  ASSERT_EQ(RunCommand(folder_, Quote(test_support::ProgramPath(test_support::BuildFolder(),
                                                                "velloro-config")) +
                                    " keys --out " + Quote(key))
                .exit_code,
            0);
  const auto public_key = config::ParsePublicKeyFile(ReadWholeFile(key + ".pub"));
  ASSERT_TRUE(public_key.value) << public_key.error;
  // Reads the file and the .sig beside it anew on each call, so it reflects what is on disk at
  // that moment. A signature that does not parse counts as not signed.
  const auto signed_by_key = [&](const std::string& path) {
    const auto signature = config::ParseSignatureFile(ReadWholeFile(path + ".sig"));
    return signature.value && platform::VerifyEd25519(public_key.value->key, ReadWholeFile(path),
                                                      signature.value->signature);
  };

  WriteWholeFile(doc_, kDocument);
  const ProcessResult result =
      Sign(folder_, {doc_, "--base", "1A2B", "--key", key, "--product", "Sample Application"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The signature, the code and the product are all checked on the same finished file: a product
  // or code written after the signing step would fail the first of these.
  EXPECT_TRUE(signed_by_key(doc_));
  EXPECT_TRUE(ClientAccepts(doc_, "1A2B"));
  EXPECT_EQ(ProductIn(doc_), "Sample Application");
  const std::string text = ReadWholeFile(doc_);
  // Only the tag's 12 characters are skipped here, as the search text does not include the
  // indentation.
  const size_t code_at = text.find("<SecureCode>") + 12;
  // The lines follow the order of the work: the product first, then the code that covers it, then
  // the signature that covers both.
  EXPECT_EQ(result.out, doc_ + ": Product \"Sample Application\"\n" + doc_ + ": SecureCode " +
                            text.substr(code_at, 8) + "\n" + doc_ + ".sig: signature by key " +
                            config::KeyIdText(public_key.value->id) + "\n");
  EXPECT_THAT(result.err, Not(HasSubstr("names no Product")));

  // Another product's name in its place breaks both the code and the signature.
  std::string replayed = text;
  // Both names are 18 characters long, so the document keeps its length and layout, and nothing
  // but the name itself can make the checks fail.
  replayed.replace(replayed.find("Sample Application"), 18, "Other Application!");
  WriteWholeFile(out_, replayed);
  // The genuine signature is put beside the altered copy, so the check fails because of the
  // content and not for want of a signature file.
  WriteWholeFile(out_ + ".sig", ReadWholeFile(doc_ + ".sig"));
  EXPECT_FALSE(signed_by_key(out_));
  EXPECT_FALSE(ClientAccepts(out_, "1A2B"));

  // Signing without a product says what the service will make of it.
  WriteWholeFile(doc_, kDocument);
  // With --key alone no product and no code are written. The document has no Product of its own,
  // so the tool warns on the error stream but still succeeds.
  const ProcessResult unnamed = Sign(folder_, {doc_, "--key", key});
  ASSERT_EQ(unnamed.exit_code, 0) << unnamed.err;
  EXPECT_THAT(unnamed.err, HasSubstr("names no Product"));
  // The .sig file from the first signing is still there and covers other bytes, so this holds only
  // if the tool has replaced it.
  EXPECT_TRUE(signed_by_key(doc_));
}

TEST_F(SignTest, DocumentSignedOnLinuxIsAcceptedByEveryClient) {
  // The text mixes escapes, a character reference, a CDATA section, a comment, a processing
  // instruction and an empty element, which are places where two XML parsers could read different
  // content and so compute different codes.
  WriteWholeFile(doc_, kSignedByLinuxTool);
  EXPECT_TRUE(ClientAccepts(doc_, "C0FFEE42"));
  // And this tool, wherever it runs, signs it to the same bytes.
  ASSERT_EQ(Sign(folder_, {doc_, "--base", "C0FFEE42", "--out", out_}).exit_code, 0);
  // The input already carries the right code. Signing takes it out, computes it again and writes
  // it back in the same place, so any difference in the code or the spacing would show.
  EXPECT_EQ(ReadWholeFile(out_), kSignedByLinuxTool);
}

TEST_F(SignTest, LinuxAndWindowsToolsWriteTheSameBytes) {
  // The Windows tool is looked for in a "windows" folder next to this build, and the script that
  // starts it in "scripts" one level further up.
  const fs::path build = fs::u8path(test_support::BuildFolder());
  const fs::path windows_tool = build.parent_path() / "windows" / "velloro-config.exe";
  const fs::path wine_run = build.parent_path().parent_path() / "scripts" / "wine-run";
  // All three conditions lead to a skip and not a failure, so a machine without the Windows build
  // can still run the suite.
  if (IsWindows() || !fs::exists(windows_tool) || !fs::exists(wine_run))
    GTEST_SKIP() << "needs the Windows build of the tool beside this one";
  WriteWholeFile(doc_, kDocument);
  ASSERT_EQ(
      Sign(folder_, {doc_, "--base", "ABCDEF01", "--out", out_, "--product", "A & B"}).exit_code,
      0);
  const std::string windows_out = folder_.File("signed-windows.xml");
  // The line is put together by hand because it starts with the wrapper script. The product stays
  // in quotes, as the shell would otherwise take the ampersand for an operator, and standard input
  // is empty so that nothing can wait for it.
  const ProcessResult result =
      RunCommand(folder_, Quote(wine_run.string()) + " " + Quote(windows_tool.string()) + " sign " +
                              Quote(doc_) + " --base ABCDEF01 --out " + Quote(windows_out) +
                              " --product \"A & B\" < /dev/null");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Both tools had the same document, base and product, so one comparison covers the code, the
  // inserted element, the escaping and the line ends.
  EXPECT_EQ(ReadWholeFile(windows_out), ReadWholeFile(out_));
}

}  // namespace
