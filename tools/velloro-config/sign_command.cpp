#include "sign_command.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "commands.h"
#include "platform/xml_document.h"
#include "platform/xml_dom.h"
#include "secure_code_placement.h"
#include "session/tamper_check.h"
#include "support/text.h"
#include "tool_files.h"

namespace velloro_config {

namespace {

constexpr char kPlaceholder[] = "00000000";

struct SignOptions {
  std::string document;
  std::string out;
  uint32_t base = 0;
};

// One to eight hex digits, optionally after "0x": anything else is a mistake worth reporting
// rather than a base the clients would not share.
std::optional<uint32_t> ParseBase(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 8)
    return std::nullopt;
  for (const char c : text) {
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
    } else if (word == "--out" && options.out.empty()) {
      options.out = value;
    } else {
      errors << "velloro-config: sign: unexpected or repeated option \"" << word << "\"\n";
      return std::nullopt;
    }
  }
  if (options.document.empty() || !base) {
    errors << "velloro-config: sign: usage: sign DOC.xml --base HEX [--out FILE]\n";
    return std::nullopt;
  }
  const std::optional<uint32_t> parsed = ParseBase(*base);
  if (!parsed) {
    errors << "velloro-config: sign: the base \"" << *base
           << "\" is not a hexadecimal number of 1 to 8 digits\n";
    return std::nullopt;
  }
  options.base = *parsed;
  if (options.out.empty())
    options.out = options.document;
  return options;
}

// The document's text is edited as UTF-8, or byte by byte when its encoding keeps ASCII as it
// is; UTF-16 files are edited in UTF-8 and written back in their own byte order.
enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

Encoding DetectEncoding(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    return Encoding::kUtf16Le;
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    return Encoding::kUtf16Be;
  return Encoding::kBytes;
}

support::ByteOrder OrderOf(Encoding encoding) {
  return encoding == Encoding::kUtf16Le ? support::ByteOrder::kLittleEndian
                                        : support::ByteOrder::kBigEndian;
}

std::string Decode(const std::string& bytes, Encoding encoding) {
  if (encoding == Encoding::kBytes)
    return bytes;
  return support::TextOfUtf16Bytes(std::string_view(bytes).substr(2), OrderOf(encoding));
}

std::string Encode(const std::string& text, Encoding encoding) {
  if (encoding == Encoding::kBytes)
    return text;
  const std::string mark = encoding == Encoding::kUtf16Le ? "\xFF\xFE" : "\xFE\xFF";
  return mark + support::Utf16Bytes(text, OrderOf(encoding));
}

std::optional<platform::XmlDocument> LoadDocument(const std::string& path) {
  std::optional<platform::XmlDocument> document = platform::XmlDocument::Create();
  if (!document || !document->Load(path))
    return std::nullopt;
  return document;
}

// The code the clients derive from the document in `path`, read back by the same parser.
std::optional<uint32_t> DerivedCode(const std::string& path) {
  const std::optional<platform::XmlDocument> document = LoadDocument(path);
  if (!document)
    return std::nullopt;
  const std::optional<platform::XmlNode> root = document->DocumentElement();
  return root ? session::DerivedSecureCode(*root) : std::nullopt;
}

bool CheckSigned(const std::string& path, uint32_t base) {
  const std::optional<platform::XmlDocument> document = LoadDocument(path);
  if (!document)
    return false;
  const std::optional<platform::XmlNode> element =
      document->SelectSingleNode(session::kSecureCodePath);
  const std::optional<platform::XmlNode> root = document->DocumentElement();
  const std::optional<uint32_t> derived = root ? session::DerivedSecureCode(*root) : std::nullopt;
  return element && derived &&
         session::ReadHexNumber(element->Text()) == static_cast<uint32_t>(base + *derived);
}

}  // namespace

int RunSign(const std::vector<std::string>& arguments, std::ostream& errors) {
  const std::optional<SignOptions> options = ParseSignArguments(arguments, errors);
  if (!options)
    return kExitBadInput;
  platform::EnsureComForThisThread();
  const std::optional<std::string> bytes = ReadFile(options->document);
  if (!bytes) {
    errors << "velloro-config: sign: cannot read \"" << options->document << "\"\n";
    return kExitBadInput;
  }
  const std::optional<platform::XmlDocument> document = LoadDocument(options->document);
  if (!document) {
    errors << "velloro-config: sign: \"" << options->document
           << "\" is not a well-formed XML document\n";
    return kExitBadInput;
  }
  const std::optional<platform::XmlNode> root = document->DocumentElement();
  if (!root || root->NodeName() != "Velloro") {
    errors << "velloro-config: sign: the root element of \"" << options->document
           << "\" is not Velloro\n";
    return kExitBadInput;
  }

  const Encoding encoding = DetectEncoding(*bytes);
  const std::string text = Decode(*bytes, encoding);
  std::optional<std::string> placed =
      PlaceSecureCode(text, std::string("<SecureCode>") + kPlaceholder + "</SecureCode>");
  if (!placed) {
    errors << "velloro-config: sign: cannot find the root element in the text of \""
           << options->document << "\"\n";
    return kExitFailure;
  }

  // Written beside the output first and moved over it when signed, so that a failure never
  // leaves a half-signed document behind. The code is derived from the placeholder version:
  // the code itself lies outside what it protects.
  const std::string temporary = options->out + ".signing";
  const size_t code_at = placed->rfind(kPlaceholder);
  std::optional<uint32_t> derived;
  if (WriteFile(temporary, Encode(*placed, encoding)))
    derived = DerivedCode(temporary);
  bool signed_ok = false;
  if (derived) {
    placed->replace(code_at, 8, session::FormatSecureCode(options->base + *derived));
    signed_ok =
        WriteFile(temporary, Encode(*placed, encoding)) && CheckSigned(temporary, options->base);
  }
  std::error_code error;
  if (signed_ok)
    std::filesystem::rename(std::filesystem::u8path(temporary),
                            std::filesystem::u8path(options->out), error);
  if (!signed_ok || error) {
    std::filesystem::remove(std::filesystem::u8path(temporary), error);
    errors << "velloro-config: sign: cannot write a signed document to \"" << options->out
           << "\"\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace velloro_config
