// Signed releases end to end: the vendor tool makes the keys, the file list and the signature,
// the loopback web server serves what the test wrote, and the real client (under Wine for the
// Windows build) takes or refuses the release. One row per way a release can reach a client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "config/signing_files.h"
#include "platform/crypto.h"
#include "support/crc32.h"
#include "support/crc_forgery.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using e2e_test::Find;
using test_support::IsWindows;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

// 33 characters long, the size that the row with the forged CRC expects in the client's download
// line.
constexpr char kPayload[] = "the signed release of e2e-new.dll";
// The tool's --base and the client's security_code_base both take this value, so the code derived
// on one side can match the other's.
constexpr char kBase[] = "5A17C0DE";

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// The vendor tool's exit code; its standard output in `out` when asked for.
int RunTool(const std::vector<std::string>& arguments, std::string* out = nullptr) {
  // A folder for each call keeps the output of one run apart from the next. It goes away on
  // return, so both files have to be read before that.
  const test_support::ScopedTempFolder scratch;
  std::string command =
      Quote(test_support::ProgramPath(test_support::BuildFolder(), "velloro-config"));
  for (const std::string& argument : arguments) {
    command += ' ';
    command += Quote(argument);
  }
  command += " > " + Quote(scratch.File("out.txt")) + " 2> " + Quote(scratch.File("err.txt"));
  // cmd.exe /c drops the outermost pair of quotes of a line that starts with one.
  const int status = std::system((IsWindows() ? Quote(command) : command).c_str());
  if (out != nullptr)
    *out = ReadWholeFile(scratch.File("out.txt"));
  // On POSIX std::system gives a wait status with the exit code in bits 8 to 15: a tool that exits
  // with 2 gives 512, and 512 >> 8 is 2. On Windows the status is the exit code itself.
  const int code = IsWindows() ? status : (status >> 8) & 0xFF;
  // Not fatal, so the caller still gets the code; the callers wrap the call in ASSERT_EQ to stop
  // there.
  EXPECT_EQ(code, 0) << ReadWholeFile(scratch.File("err.txt"));
  return code;
}

// Case holds a function that takes the fixture, and the fixture is parameterized by Case, so one
// of them has to be declared ahead.
class ClientSignatureTest;

enum class Outcome {
  kInstalled,
  kRefused,       // the description was refused before it was read
  kNotInstalled,  // it was read, and a file failed
};

struct Case {
  const char* name;
  bool client_has_key = true;
  bool client_has_base = false;
  // Writes the release into the served folder.
  std::function<void(ClientSignatureTest&)> publish;
  // Each line is looked for from the position found for the line before it. The lines may hold
  // {sig} and {key}, which Fill replaces.
  std::vector<std::string> log;  // in this order
  Outcome outcome = Outcome::kRefused;
};

// Names the row in the test's name.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// SetUp leaves a served folder with the payload and a fresh key pair, but no description. The
// row's publish function writes update.xml and its signature with the helpers below, and the order
// in which it calls them is what makes a release good or bad.
class ClientSignatureTest : public e2e_test::ClientFixture,
                            public testing::WithParamInterface<Case> {
 public:
  void SetUp() override {
    ClientFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before servers_ is used.
    if (HasFatalFailure())
      return;
    // The row's name, not the test's "Release/N", names the client and the served folder.
    client_name_ = "e2e_signed_" + std::string(GetParam().name);
    // Wine reaches the server's folder through its drive for the Linux root.
    folder_name_ = "signed-" + std::string(GetParam().name);
    // With a www_root of /srv/www, the row "expired" gets /srv/www/signed-expired, and
    // Z:/srv/www/signed-expired in the Windows build.
    served_ = (IsWindows() ? "Z:" : "") + servers_.Text("www_root") + "/" + folder_name_;
    // A run that was broken off may have left its folder, and an old update.xml.sig in it would
    // spoil the row without a signature.
    fs::remove_all(fs::u8path(served_));
    fs::create_directories(fs::u8path(served_ + "/release"));
    // Has to be there before WriteDescription, whose file list is made from this folder.
    WriteWholeFile(served_ + "/release/e2e-new.dll", kPayload);
    // Writes the secret key to vendor.key and the public one to vendor.key.pub beside it.
    ASSERT_EQ(RunTool({"keys", "--out", keys_.File("vendor.key")}), 0);
    Set("primary.config.scheme", "http://");
    Set("primary.config.host",
        "127.0.0.1:" + servers_.Text("http_port") + "/" + folder_name_ + "/update.xml");
  }
  // If the base SetUp failed, served_ is still empty and nothing is removed.
  void TearDown() override { fs::remove_all(fs::u8path(served_)); }

  // The description of the release, its file list made by the tool; `extra` goes before it.
  void WriteDescription(const std::string& extra = {}) {
    std::string list;
    ASSERT_EQ(RunTool({"filelist", served_ + "/release", "--src", "release"}, &list), 0);
    // The Windows tool may end its lines with CR LF; without this the search for the tag and its
    // newline below would miss.
    list.erase(std::remove(list.begin(), list.end(), '\r'), list.end());
    // 11 is the length of the tag with its newline. The files have to sit in a Directory element
    // that names the application's folder, so one is opened here and closed before the last end
    // tag. Without the tag, replace throws std::out_of_range and the test fails.
    list.replace(list.find("<FileList>\n"), 11,
                 "<FileList><Directory Name=\"&lt;ApplicationDir&gt;\">\n");
    list.replace(list.rfind("</FileList>"), 11, "</Directory></FileList>");
    WriteWholeFile(Document(),
                   "<?xml version=\"1.0\"?>\n<Velloro>\n<UpdateVersion>2.0"
                   "</UpdateVersion>\n<UpdateType>Silent</UpdateType>\n" +
                       extra + list + "</Velloro>\n");
  }
  // The vendor's signing, as the README has it.
  void Sign(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"sign", Document()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ASSERT_EQ(RunTool(arguments), 0);
  }
  void SignWithTheKey() { Sign({"--key", keys_.File("vendor.key")}); }
  // A signature over the bytes as they are, without the tool's checks: as one made long ago.
  void SignBytesDirectly() {
    const auto secret = config::ParseSecretKeyFile(ReadWholeFile(keys_.File("vendor.key")));
    ASSERT_TRUE(secret.value) << secret.error;
    // The signature covers every byte of the document, so the document has to be complete by now.
    const auto signature = platform::SignEd25519(secret.value->seed, ReadWholeFile(Document()));
    ASSERT_TRUE(signature);
    WriteWholeFile(Document() + ".sig", config::FormatSignatureFile(secret.value->id, *signature));
  }
  // Changes the first match only and leaves update.xml.sig alone, so an edit after signing breaks
  // the signature and one before it does not. Text that is not found is a fatal failure; otherwise
  // a row could run with an unchanged document.
  void Edit(const std::string& from, const std::string& to) {
    std::string text = ReadWholeFile(Document());
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    WriteWholeFile(Document(), text.replace(at, from.size(), to));
  }

  [[nodiscard]] std::string Document() const { return served_ + "/update.xml"; }
  [[nodiscard]] std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + servers_.Text("http_port") + "/" + folder_name_ + "/" + name;
  }
  // The id of the client's own key, also in the row that signs with another one. A key file that
  // cannot be parsed gives "?".
  [[nodiscard]] std::string KeyId() const {
    const auto key = config::ParsePublicKeyFile(ReadWholeFile(keys_.File("vendor.key.pub")));
    return key.value ? config::KeyIdText(key.value->id) : "?";
  }

  test_support::ScopedTempFolder keys_;
  std::string folder_name_;
  std::string served_;
};

// Placeholders in the expected log lines, filled in per test.
std::string Fill(const std::string& line, const ClientSignatureTest& test) {
  // The port and the key are known only once the fixture is set up, while the table is built
  // before any test runs. The first {sig} and the first {key} are replaced, each 5 characters
  // long.
  std::string text = line;
  if (const size_t at = text.find("{sig}"); at != std::string::npos)
    text.replace(at, 5, test.Url("update.xml.sig"));
  if (const size_t at = text.find("{key}"); at != std::string::npos)
    text.replace(at, 5, test.KeyId());
  return text;
}

TEST_P(ClientSignatureTest, Release) {
  const Case& c = GetParam();
  if (c.client_has_key)
    public_key_file_ = keys_.File("vendor.key.pub");
  if (c.client_has_base)
    Set("security_code_base", kBase);
  c.publish(*this);
  // An ASSERT in the publish function or a helper returns only from there; running the client on a
  // half-written release would hide the real cause.
  if (HasFatalFailure())
    return;
  const std::string log = RunClient();
  size_t at = 0;
  for (const std::string& line : c.log)
    at = Find(log, Fill(line, *this), at);
  if (c.outcome == Outcome::kInstalled) {
    ExpectInstalled(log, at);
    EXPECT_EQ(InstalledFile("e2e-new.dll"), kPayload);
    return;
  }
  // For both failing outcomes: the client must not get as far as moving files.
  EXPECT_THAT(log, Not(HasSubstr("File transfer status")));
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "") << "nothing installed";
  if (c.outcome == Outcome::kRefused) {
    // Only for kRefused: in a kNotInstalled row the client has read the description and may log
    // this.
    EXPECT_THAT(log, Not(HasSubstr("Checking requirement for update"))) << "refused unread";
  }
}

const char kVerified[] = "\tSignature verified with key:\t{key}\r\n";
const char kMismatch[] =
    "\r\nThe signature of the update XML file does not match the file, possibly due to file "
    "tampering. Update will terminate.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ClientSignatureTest,
    testing::Values(
        Case{"signed_and_good",
             true,
             true,
             [](ClientSignatureTest& t) {
               // The expiry date is far ahead, so the client logs it and goes on.
               t.WriteDescription("<Expires>2099-12-31T23:59:59Z</Expires>\n");
               t.Sign({"--base", kBase, "--key", t.keys_.File("vendor.key")});
             },
             {"\tSignature checking required\r\n", kVerified,
              "\tUpdate XML file expires:\t2099-12-31T23:59:59Z\r\n",
              "\tSecurity code detected and derived correctly\r\n",
              "\tFile SHA-256 verified:\trelease/e2e-new.dll\r\n"},
             Outcome::kInstalled},
        Case{"no_signature",
             true,
             false,
             [](ClientSignatureTest& t) { t.WriteDescription(); },
             {"\tSignature checking required\r\n",
              "\r\nThe update XML file is not signed, but the update client was built with a "
              "release key. Update will terminate.\r\n\tNo signature at:\t{sig}\r\n"}},
        Case{"signed_by_another_key",
             true,
             false,
             [](ClientSignatureTest& t) {
               t.WriteDescription();
               // The client keeps vendor.key.pub, so {key} in the expected log is its key and not
               // this one.
               ASSERT_EQ(RunTool({"keys", "--out", t.keys_.File("other.key")}), 0);
               t.Sign({"--key", t.keys_.File("other.key")});
             },
             {"\tSignature checking required\r\n",
              "\r\nThe update XML file is signed with another key than the update client's. "
              "Update will terminate.\r\n",
              "\tClient key:\t{key}\r\n"}},
        Case{"one_byte_changed_after_signing",
             true,
             false,
             [](ClientSignatureTest& t) {
               t.WriteDescription();
               t.SignWithTheKey();
               // Same length, one digit changed, and no new signature.
               t.Edit("<UpdateVersion>2.0", "<UpdateVersion>3.0");
             },
             {"\tSignature checking required\r\n", kMismatch}},
        Case{"file_matching_only_the_crc",
             true,
             false,
             [](ClientSignatureTest& t) {
               t.WriteDescription();
               t.SignWithTheKey();
               const std::string payload = kPayload;
               // The description and its signature stay good; only the served file changes. 29
               // exclamation marks and 4 bytes that steer the CRC make 33 bytes, so size and
               // CRC-32 both match the list and only the SHA-256 can tell the files apart.
               WriteWholeFile(t.served_ + "/release/e2e-new.dll",
                              test_support::WithCrc32(
                                  std::string(payload.size() - 4, '!'),
                                  support::Crc32Update(0, payload.data(), payload.size())));
             },
             {kVerified, "\tDownload file:\trelease/e2e-new.dll, 33\r\n",
              "\r\nFile SHA-256 error. Exiting.\r\n\tFile:\trelease/e2e-new.dll\r\n",
              "\tFile transfer error occured\r\n"},
             Outcome::kNotInstalled},
        Case{"expired",
             true,
             false,
             [](ClientSignatureTest& t) {
               t.WriteDescription("<Expires>2001-01-01T00:00:00Z</Expires>\n");
               t.SignBytesDirectly();
             },
             {kVerified,
              "\r\nThe update XML file expired at 2001-01-01T00:00:00Z and is no longer "
              "accepted: it may be an old release sent again. Update will terminate.\r\n"}},
        Case{"unsigned_for_a_client_without_key",
             false,
             false,
             [](ClientSignatureTest& t) { t.WriteDescription(); },
             {"\r\nProcessing...\r\n", "\tFile download success:\trelease/e2e-new.dll, "},
             Outcome::kInstalled},
        Case{"element_appended_after_the_signed_secure_code",
             true,
             true,
             [](ClientSignatureTest& t) {
               t.WriteDescription();
               t.Sign({"--base", kBase, "--key", t.keys_.File("vendor.key")});
               // The signature is checked first, so the client reports the mismatch and not the
               // element after the SecureCode.
               t.Edit("</Velloro>", "<UpdateType>Normal</UpdateType></Velloro>");
             },
             {"\tSignature checking required\r\n", kMismatch}},
        Case{"element_after_the_secure_code_signed_again",
             true,
             true,
             [](ClientSignatureTest& t) {
               t.WriteDescription();
               // Without --key this step only adds the security code. The element then goes in
               // behind it, and the signature is made last over the changed bytes. So the
               // signature verifies, and what refuses the release is the place of the element.
               t.Sign({"--base", kBase});
               t.Edit("</Velloro>", "<UpdateType>Normal</UpdateType></Velloro>");
               t.SignWithTheKey();
             },
             {kVerified,
              "\r\nThe update XML file has elements after its SecureCode, which the security "
              "code does not protect. Update will terminate.\r\n"}}));

}  // namespace
