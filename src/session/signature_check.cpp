#include "session/signature_check.h"

#include "log/client_log.h"
#include "platform/crypto.h"
#include "support/civil_date.h"
#include "support/clock.h"

namespace session {
namespace {

// Digits at [at, at + count) of `text` as a number; none when any is not a digit.
std::optional<int> Digits(std::string_view text, size_t at, size_t count) {
  // Reads without a bounds check: the caller must know that at + count lies within the text, which
  // ParseUtcTime ensures by its length test.
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

std::optional<std::string> FirstFileWithoutSha256(const xml::Node& folder) {
  xml::NodeList files = folder.SelectNodes("File");
  while (const std::optional<xml::Node> file = files.NextNode()) {
    const std::optional<std::string> sha256 = file->Attribute(kSha256Attribute);
    if (!sha256 || !platform::ParseSha256Hex(*sha256))
      return file->Attribute("Name").value_or(std::string());
  }
  xml::NodeList folders = folder.SelectNodes("Directory");
  while (const std::optional<xml::Node> inner = folders.NextNode()) {
    if (std::optional<std::string> name = FirstFileWithoutSha256(*inner))
      return name;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> ParseUtcTime(std::string_view text) {
  // 2026-01-31T23:59:59Z
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const std::optional<int> year = Digits(text, 0, 4);
  const std::optional<int> month = Digits(text, 5, 2);
  const std::optional<int> day = Digits(text, 8, 2);
  const std::optional<int> hour = Digits(text, 11, 2);
  const std::optional<int> minute = Digits(text, 14, 2);
  const std::optional<int> second = Digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second || *year < 1970 || *month < 1 ||
      *month > 12 || *day < 1 || *day > support::DaysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return support::DaysFromCivil(*year, *month, *day) * 86400 + int64_t{*hour} * 3600 +
         int64_t{*minute} * 60 + *second;
}

std::optional<std::string> FileWithoutSha256(const xml::Document& document) {
  const std::optional<xml::Node> list = document.SelectSingleNode(kFileListPath);
  return list ? FirstFileWithoutSha256(*list) : std::nullopt;
}

std::optional<std::string> ProductOf(const xml::Document& document) {
  xml::NodeList products = document.SelectNodes(kProductPath);
  if (products.Length() != 1)
    return std::nullopt;
  std::string name = products.NextNode()->Text();
  if (name.empty())
    return std::nullopt;
  return name;
}

SignatureCheck::SignatureCheck(const config::ReleaseKey& release_key, clientlog::ClientLog& log,
                               const support::Clock& clock)
    : release_key_(release_key), log_(log), clock_(clock) {}

void SignatureCheck::Refuse(const std::string& section) const {
  log_.LogSection(section + " Update will terminate.");
}

bool SignatureCheck::VerifySignature(std::string_view document,
                                     const std::optional<std::string>& signature,
                                     const std::string& signature_location) const {
  // Comes first because the later steps use the key itself, which an unreadable slot does not
  // provide.
  if (release_key_.state == config::ReleaseKey::State::kUnreadable) {
    Refuse(
        "The release key of the update client cannot be read, so no update XML file can be "
        "trusted.");
    log_.LogPair("Reason", release_key_.error);
    return false;
  }
  log_.LogLine("Signature checking required");
  if (!signature) {
    Refuse(
        "The update XML file is not signed, but the update client was built with a release "
        "key.");
    log_.LogPair("No signature at", signature_location);
    return false;
  }
  const config::ParsedFile<config::SignatureFile> parsed = config::ParseSignatureFile(*signature);
  if (!parsed.value) {
    Refuse("The signature of the update XML file cannot be read.");
    log_.LogPair("Signature file", signature_location);
    log_.LogPair("Reason", parsed.error);
    return false;
  }
  const std::string client_key = config::KeyIdText(release_key_.key.id);
  // The key identifiers are compared before the signature, so a file signed with another key gets
  // its own message instead of being reported as altered.
  if (parsed.value->key_id != release_key_.key.id) {
    Refuse("The update XML file is signed with another key than the update client's.");
    log_.LogPair("Signature key", config::KeyIdText(parsed.value->key_id));
    log_.LogPair("Client key", client_key);
    return false;
  }
  // The bytes must be exactly those that arrived; even a changed line break or encoding makes the
  // verification fail.
  if (!platform::VerifyEd25519(release_key_.key.key, document, parsed.value->signature)) {
    Refuse(
        "The signature of the update XML file does not match the file, possibly due to file "
        "tampering.");
    log_.LogPair("Signature key", client_key);
    return false;
  }
  log_.LogPair("Signature verified with key", client_key);
  return true;
}

bool SignatureCheck::VerifyContent(const xml::Document& document) const {
  if (const std::optional<xml::Node> expires = document.SelectSingleNode(kExpiresPath)) {
    const std::string text = expires->Text();
    const std::optional<int64_t> moment = ParseUtcTime(text);
    if (!moment) {
      Refuse(
          "The Expires element of the update XML file is not a UTC date and time such as "
          "2030-12-31T23:59:59Z.");
      log_.LogPair("Expires", text);
      return false;
    }
    if (clock_.SecondsSince1970() >= *moment) {
      Refuse("The update XML file expired at " + text +
             " and is no longer accepted: it may be an old release sent again.");
      return false;
    }
    log_.LogPair("Update XML file expires", text);
  }
  if (const std::optional<std::string> name = FileWithoutSha256(document)) {
    Refuse(
        "A file of the update XML file has no SHA256 checksum, which a signed release must "
        "give for every file.");
    log_.LogPair("File", *name);
    return false;
  }
  return true;
}

}  // namespace session
