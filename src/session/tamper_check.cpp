/*
 * Decides whether an update document may be used by recomputing a CRC-32 over its serialised
 * markup, adding the client's base and comparing the sum with the number the document holds. Two
 * helpers look for the same last tag in that markup, so the part that is summed and the part
 * searched for later elements meet at that tag. VerifySecureCode runs its tests in a fixed order,
 * and the first one that fails ends it.
 */
#include "session/tamper_check.h"

#include <cstdio>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "session/run_context.h"
#include "support/crc32.h"
#include "support/text.h"

namespace session {

namespace {

constexpr std::string_view kSecureCodeTag = "<SecureCode>";

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

bool HasElementAfterSecureCode(const xml::Node& root) {
  const std::string markup = root.Xml();
  const size_t last_code = markup.rfind(kSecureCodeTag);
  if (last_code == std::string::npos)
    return false;
  // Markup escapes "<" in text and attribute values, so a "<" and a name start a tag.
  for (size_t at = markup.find('<', last_code + kSecureCodeTag.size()); at != std::string::npos;
       at = markup.find('<', at + 1)) {
    // End tags do not count, because "/" is no name start. In "<SecureCode>1A</SecureCode><Extra>"
    // the scan passes "</" and stops at "<E".
    if (at + 1 < markup.size() && IsNameStart(markup[at + 1]))
      return true;
  }
  return false;
}

uint32_t ReadHexNumber(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
    ++at;
  if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
    at += 2;
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const int digit = support::HexDigitValue(text[at]);
    if (digit < 0)
      break;
    // The value is at most 0xFFFFFFFF before this step, so 64 bits hold the product. "1FFFFFFFF"
    // passes the limit at its ninth digit and is clamped; further digits clamp it again.
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu)
      value = 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint32_t> DerivedSecureCode(const xml::Node& root) {
  const std::string markup = root.Xml();
  // Markup escapes ">" in attribute values, so the first one ends the start tag.
  const size_t start_tag_end = markup.find('>');
  const size_t last_code = markup.rfind(kSecureCodeTag);
  // If the root itself is the only "<SecureCode>", that tag starts at 0 and its ">" is at 11.
  // Without this test the length below would wrap around.
  if (start_tag_end == std::string::npos || last_code == std::string::npos ||
      last_code <= start_tag_end) {
    return std::nullopt;
  }
  // In "<R><A/><SecureCode>" the start tag ends at 2 and the last tag starts at 7, so the 4
  // characters from 3, "<A/>", are summed.
  return support::CCrc32Static::ComputeText(
      std::string_view(markup).substr(start_tag_end + 1, last_code - start_tag_end - 1));
}

std::string FormatSecureCode(uint32_t code) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
  return text;
}

TamperCheck::TamperCheck(const config::ClientConfiguration& configuration,
                         clientlog::ClientLog& log, const RunContext& run_context,
                         FailureNotice notice)
    : configuration_(configuration),
      log_(log),
      run_context_(run_context),
      notice_(std::move(notice)) {}

bool TamperCheck::VerifySecureCode(const xml::Document& document) const {
  const uint32_t base = ReadHexNumber(config::SlotText(configuration_.security_code_base));
  const std::optional<xml::Node> element = document.SelectSingleNode(kSecureCodePath);
  if (!element) {
    if (base == 0)
      return true;
    log_.LogSection(
        "Serious error! The update client was built with a security code, but the update XML "
        "file does not specify the SecureCode branch. Exiting.");
    return false;
  }
  log_.LogLine("Security code checking required");
  const std::string code_text = element->Text();
  const uint32_t code = ReadHexNumber(code_text);

  const std::optional<xml::Node> root = document.DocumentElement();
  const std::optional<uint32_t> derived = root ? DerivedSecureCode(*root) : std::nullopt;
  // The path also finds a SecureCode with attributes, but its markup lacks the literal tag, so it
  // ends here. Past this test root is known to be set.
  if (!derived) {
    log_.LogLine("Security code expected but not found in XML");
    return false;
  }
  // The code covers what comes before it only: a client with a base takes nothing after it.
  if (base != 0 && HasElementAfterSecureCode(*root)) {
    log_.LogSection(
        "The update XML file has elements after its SecureCode, which the security code does "
        "not protect. Update will terminate.");
    return false;
  }
  // The sum wraps at 32 bits: base 0xFFFFFFFF and derived 2 give 1. With base 0 the document must
  // hold the plain CRC.
  if (static_cast<uint32_t>(base + *derived) == code) {
    log_.LogLine("Security code detected and derived correctly");
    return true;
  }
  log_.LogSection(
      "The security code of the update XML file does not match the expected value, possibly "
      "due to file tampering. Update will terminate.");
  log_.LogPair("Security code", code_text);
  log_.LogNumber("Derived code", *derived);
  // Only a mismatch gets this far; the earlier refusals are just logged. Calling an empty notice
  // would throw.
  if (run_context_.run_mode == RunMode::kTest && notice_)
    notice_();
  return false;
}

}  // namespace session
