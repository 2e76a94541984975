#include "sign_command.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <utility>

#include "commands.h"
#include "config/signing_files.h"
#include "keys_command.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "product_placement.h"
#include "secure_code_placement.h"
#include "session/signature_check.h"
#include "session/tamper_check.h"
#include "support/text.h"
#include "tool_files.h"
#include "xml/document.h"

namespace velloro_config {

namespace {

// Fills the SecureCode element until the real code is known; PlaceCode then overwrites these eight
// characters.
constexpr char kPlaceholder[] = "00000000";

struct SignOptions {
  std::string document;
  std::string out;
  std::optional<uint32_t> base;        // no SecureCode without one
  std::string key;                     // no signature file without one
  std::optional<std::string> product;  // the document's own Product, if any, without one
};

// One to eight hex digits, optionally after "0x": anything else is a mistake worth reporting
// rather than a base the clients would not share.
std::optional<uint32_t> ParseBase(std::string_view text) {
  // The digits are counted without the prefix: "0x1F" is read as "1F". A bare "0x" is too short to
  // be stripped and fails below on its "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 8)
    return std::nullopt;
  for (const char c : text) {
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return std::nullopt;
  }
  return session::ReadHexNumber(text);
}

std::optional<SignOptions> ParseSignArguments(const std::vector<std::string>& arguments,
                                              std::ostream& errors) {
  SignOptions options;
  std::optional<std::string> base;
  for (size_t at = 0; at < arguments.size(); ++at) {
    const std::string& word = arguments[at];
    if (!word.starts_with("--")) {
      if (!options.document.empty()) {
        errors << "velloro-config: sign: unexpected argument \"" << word << "\"\n";
        return std::nullopt;
      }
      options.document = word;
      continue;
    }
    if (at + 1 >= arguments.size()) {
      errors << "velloro-config: sign: " << word << " needs a value\n";
      return std::nullopt;
    }
    const std::string& value = arguments[++at];
    if (word == "--base" && !base) {
      base = value;
    } else if (word == "--key" && options.key.empty()) {
      options.key = value;
    } else if (word == "--out" && options.out.empty()) {
      options.out = value;
    } else if (word == "--product" && !options.product) {
      options.product = value;
    } else {
      errors << "velloro-config: sign: unexpected or repeated option \"" << word << "\"\n";
      return std::nullopt;
    }
  }
  if (options.document.empty() || (!base && options.key.empty())) {
    errors << "velloro-config: sign: usage: sign DOC.xml [--base HEX] [--key FILE] [--out FILE] "
              "[--product NAME] (--base, --key or both)\n";
    return std::nullopt;
  }
  if (base) {
    options.base = ParseBase(*base);
    if (!options.base) {
      errors << "velloro-config: sign: the base \"" << *base
             << "\" is not a hexadecimal number of 1 to 8 digits\n";
      return std::nullopt;
    }
  }
  if (options.product) {
    if (const std::optional<std::string> error = ProductNameError(*options.product)) {
      // Not echoed: it may hold control characters meant for nobody's terminal.
      errors << "velloro-config: sign: --product: " << *error << "\n";
      return std::nullopt;
    }
  }
  if (options.out.empty())
    options.out = options.document;
  return options;
}

// The document's text is edited as UTF-8, or byte by byte when its encoding keeps ASCII as it
// is; UTF-16 files are edited in UTF-8 and written back in their own byte order.
enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

// Only a byte order mark selects UTF-16. A UTF-8 mark counts as ordinary bytes, so it stays in the
// text and is written back with it.
Encoding DetectEncoding(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return Encoding::kUtf16Le;
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    return Encoding::kUtf16Be;
  return Encoding::kBytes;
}

support::ByteOrder OrderOf(Encoding encoding) {
  // Meant for the two UTF-16 values; Decode and Encode return before calling it for kBytes.
  return encoding == Encoding::kUtf16Le ? support::ByteOrder::kLittleEndian
                                        : support::ByteOrder::kBigEndian;
}

std::string Decode(const std::string& bytes, Encoding encoding) {
  if (encoding == Encoding::kBytes)
    return bytes;
  // The two bytes of the mark are dropped here and put back by Encode, so the scanner sees only
  // text.
  return support::TextOfUtf16Bytes(std::string_view(bytes).substr(2), OrderOf(encoding));
}

std::string Encode(const std::string& text, Encoding encoding) {
  if (encoding == Encoding::kBytes)
    return text;
  const std::string mark = encoding == Encoding::kUtf16Le ? "\xFF\xFE" : "\xFE\xFF";
  return mark + support::Utf16Bytes(text, OrderOf(encoding));
}

std::optional<xml::Document> LoadDocument(const std::string& path) {
  std::optional<xml::Document> document = xml::Document::Create();
  if (!document || !document->Load(path))
    return std::nullopt;
  return document;
}

// The code the clients derive from the document in `path`, read back by the same parser.
std::optional<uint32_t> DerivedCode(const std::string& path) {
  const std::optional<xml::Document> document = LoadDocument(path);
  if (!document)
    return std::nullopt;
  const std::optional<xml::Node> root = document->DocumentElement();
  return root ? session::DerivedSecureCode(*root) : std::nullopt;
}

// Whether the SecureCode of `document` is right for `base`.
bool HasSecureCode(const xml::Document& document, uint32_t base) {
  const std::optional<xml::Node> element = document.SelectSingleNode(session::kSecureCodePath);
  const std::optional<xml::Node> root = document.DocumentElement();
  const std::optional<uint32_t> derived = root ? session::DerivedSecureCode(*root) : std::nullopt;
  return element && derived &&
         session::ReadHexNumber(element->Text()) == static_cast<uint32_t>(base + *derived);
}

bool CheckSigned(const std::string& path, uint32_t base) {
  const std::optional<xml::Document> document = LoadDocument(path);
  return document && HasSecureCode(*document, base);
}

// Writes `bytes` beside `path` and moves them over it, so that a failure never leaves half a
// file behind.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  // In the same folder as the target, so the rename does not have to cross file systems.
  const std::string temporary = path + ".signing";
  std::error_code error;
  if (WriteFile(temporary, bytes)) {
    std::filesystem::rename(std::filesystem::u8path(temporary), std::filesystem::u8path(path),
                            error);
    if (!error)
      return true;
  }
  // Reached when either the write or the rename failed. Whether the removal works does not change
  // the result, and the file at path is still the old one.
  std::filesystem::remove(std::filesystem::u8path(temporary), error);
  return false;
}

// What clients with a key refuse, found before anything is written.
bool CheckSignable(const xml::Document& document, const std::string& name, std::ostream& errors) {
  if (const std::optional<std::string> file = session::FileWithoutSha256(document)) {
    errors << "velloro-config: sign: the File \"" << *file << "\" of \"" << name
           << "\" has no SHA256, which clients with a key demand of every file (make the file "
              "list with \"velloro-config filelist\")\n";
    return false;
  }
  const std::optional<xml::Node> expires = document.SelectSingleNode(session::kExpiresPath);
  if (!expires)
    return true;
  const std::optional<int64_t> moment = session::ParseUtcTime(expires->Text());
  if (!moment) {
    errors << "velloro-config: sign: the Expires \"" << expires->Text() << "\" of \"" << name
           << "\" is not a UTC time such as 2030-12-31T23:59:59Z\n";
    return false;
  }
  if (*moment <= platform::CreateSystemClock()->SecondsSince1970()) {
    errors << "velloro-config: sign: \"" << name << "\" expired at " << expires->Text()
           << "; no client would take it\n";
    return false;
  }
  return true;
}

// The SecureCode step: the document's text with the code for `base`, written to `out`; the code
// goes to `code`.
int PlaceCode(const SignOptions& options, const std::string& bytes, std::string& code,
              std::ostream& errors) {
  const Encoding encoding = DetectEncoding(bytes);
  const std::string text = Decode(bytes, encoding);
  std::optional<std::string> placed =
      PlaceSecureCode(text, std::string("<SecureCode>") + kPlaceholder + "</SecureCode>");
  if (!placed) {
    errors << "velloro-config: sign: cannot find the root element in the text of \""
           << options.document << "\"\n";
    return kExitFailure;
  }

  // Written beside the output first and moved over it when signed, so that a failure never
  // leaves a half-signed document behind. The code is derived from the placeholder version:
  // the code itself lies outside what it protects.
  const std::string temporary = options.out + ".signing";
  const size_t code_at = placed->rfind(kPlaceholder);
  std::optional<uint32_t> derived;
  if (WriteFile(temporary, Encode(*placed, encoding)))
    derived = DerivedCode(temporary);
  bool signed_ok = false;
  if (derived) {
    code = session::FormatSecureCode(*options.base + *derived);
    placed->replace(code_at, 8, code);
    signed_ok =
        WriteFile(temporary, Encode(*placed, encoding)) && CheckSigned(temporary, *options.base);
  }
  std::error_code error;
  if (signed_ok)
    std::filesystem::rename(std::filesystem::u8path(temporary),
                            std::filesystem::u8path(options.out), error);
  if (!signed_ok || error) {
    std::filesystem::remove(std::filesystem::u8path(temporary), error);
    errors << "velloro-config: sign: cannot write a signed document to \"" << options.out << "\"\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

// The product step: `bytes` with the Product element naming `options.product`, as the clients'
// parser reads it back; `bytes` stays as it was on failure.
int PlaceProductElement(const SignOptions& options, std::string& bytes, std::ostream& errors) {
  const Encoding encoding = DetectEncoding(bytes);
  const std::optional<std::string> placed = PlaceProduct(Decode(bytes, encoding), *options.product);
  if (!placed) {
    errors << "velloro-config: sign: cannot find the root element in the text of \""
           << options.document << "\"\n";
    return kExitFailure;
  }
  std::string edited = Encode(*placed, encoding);
  std::optional<xml::Document> document = xml::Document::Create();
  if (!document || !document->LoadBytes(edited)) {
    errors << "velloro-config: sign: \"" << options.document
           << "\" is no longer well-formed with the Product element\n";
    return kExitFailure;
  }
  if (session::ProductOf(*document) != options.product) {
    errors << "velloro-config: sign: the product name does not read back from \""
           << options.document
           << "\" as it was given: a document in an encoding other than UTF-8 or UTF-16 takes "
              "ASCII names only\n";
    return kExitBadInput;
  }
  bytes = std::move(edited);
  return kExitSuccess;
}

// The signature step: `out`.sig over the exact bytes of the finished `out`, which the client's
// own parse of bytes must read as it will.
int WriteSignature(const SignOptions& options, const config::SecretKeyFile& key,
                   std::ostream& errors) {
  const std::string signature_path = options.out + config::kSignatureSuffix;
  const std::optional<std::string> bytes = ReadFile(options.out);
  std::optional<xml::Document> document = xml::Document::Create();
  if (!bytes || !document || !document->LoadBytes(*bytes) ||
      (options.base && !HasSecureCode(*document, *options.base))) {
    errors << "velloro-config: sign: \"" << options.out
           << "\" does not read back as it was written\n";
    return kExitFailure;
  }
  const std::optional<platform::Ed25519Signature> signature =
      platform::SignEd25519(key.seed, *bytes);
  if (!signature || !platform::VerifyEd25519(key.public_key, *bytes, *signature) ||
      !ReplaceFile(signature_path, config::FormatSignatureFile(key.id, *signature))) {
    errors << "velloro-config: sign: cannot write the signature \"" << signature_path << "\"\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

// The document as it stands, refused (saying why) when it is not a description the tool can
// finish: with `signing`, also for what clients with a key refuse. Nothing is written yet.
std::optional<xml::Document> LoadSignable(const SignOptions& options, bool signing,
                                          std::ostream& errors) {
  std::optional<xml::Document> document = LoadDocument(options.document);
  if (!document) {
    errors << "velloro-config: sign: \"" << options.document
           << "\" is not a well-formed XML document\n";
    return std::nullopt;
  }
  const std::optional<xml::Node> root = document->DocumentElement();
  if (!root || root->NodeName() != "Velloro") {
    errors << "velloro-config: sign: the root element of \"" << options.document
           << "\" is not Velloro\n";
    return std::nullopt;
  }
  if (document->SelectNodes(session::kProductPath).Length() > 1) {
    errors << "velloro-config: sign: \"" << options.document
           << "\" has more than one Product element; clients take a release for one product\n";
    return std::nullopt;
  }
  if (signing && !CheckSignable(*document, options.document, errors))
    return std::nullopt;
  return document;
}

// The product and SecureCode steps over the document's `bytes`, the result written to `out`
// (the code placed goes to `code`).
int WriteDocument(const SignOptions& options, const std::string& bytes, std::string& code,
                  std::ostream& errors) {
  std::string edited = bytes;
  if (options.product) {
    if (const int status = PlaceProductElement(options, edited, errors); status != kExitSuccess)
      return status;
  }
  if (options.base)
    return PlaceCode(options, edited, code, errors);
  if ((options.out != options.document || edited != bytes) && !ReplaceFile(options.out, edited)) {
    errors << "velloro-config: sign: cannot write \"" << options.out << "\"\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

// The secret key, wiped when it goes.
struct SigningKey {
  std::optional<config::SecretKeyFile> file;
  // As a destructor this covers each return of RunSign, including the early ones after an error.
  ~SigningKey() {
    if (file)
      platform::WipeSecret(file->seed.data(), file->seed.size());
  }
};

}  // namespace

int RunSign(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<SignOptions> options = ParseSignArguments(arguments, errors);
  if (!options)
    return kExitBadInput;
  SigningKey key;
  if (!options->key.empty()) {
    key.file = ReadSecretKeyFile(options->key, "sign", errors);
    if (!key.file)
      return kExitBadInput;
  }
  platform::PrepareThisThread();
  const std::optional<std::string> bytes = ReadFile(options->document);
  if (!bytes) {
    errors << "velloro-config: sign: cannot read \"" << options->document << "\"\n";
    return kExitBadInput;
  }
  const std::optional<xml::Document> document =
      LoadSignable(*options, key.file.has_value(), errors);
  if (!document)
    return kExitBadInput;
  std::string code;
  if (const int status = WriteDocument(*options, *bytes, code, errors); status != kExitSuccess)
    return status;

  const std::optional<std::string> product =
      options->product ? options->product : session::ProductOf(*document);
  if (product)
    out << options->out << ": Product \"" << *product << "\"\n";
  if (!code.empty())
    out << options->out << ": SecureCode " << code << "\n";
  if (!key.file) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::u8path(options->out + config::kSignatureSuffix),
                                error)) {
      errors << "velloro-config: sign: note: \"" << options->out << config::kSignatureSuffix
             << "\" no longer matches; sign with --key to renew it\n";
    }
    return kExitSuccess;
  }
  if (!product) {
    errors << "velloro-config: sign: note: \"" << options->out
           << "\" names no Product, which a client with the permission manager service demands "
              "(sign with --product NAME)\n";
  }
  const int status = WriteSignature(*options, *key.file, errors);
  if (status == kExitSuccess) {
    out << options->out << config::kSignatureSuffix << ": signature by key "
        << config::KeyIdText(key.file->id) << "\n";
  }
  return status;
}

}  // namespace velloro_config
