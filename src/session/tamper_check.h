#pragma once

// The tamper check of update descriptions. A client built with a security code base accepts
// only documents whose SecureCode element holds base + CRC-32 of the root's serialised content
// up to the last "<SecureCode>": what the vendor tool's sign command writes. It proves the
// document is untouched since it was signed; it does not hide anything.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "xml/document.h"

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}

namespace session {

class RunContext;

inline constexpr char kSecureCodePath[] = "Velloro/SecureCode";
inline constexpr char kSecureCodeFailureText[] =
    "The security code calculation failed unexpectedly.";
inline constexpr char kSecureCodeFailureCaption[] = "Secure code error";

// A hexadecimal number from the start of `text`: optional leading blanks and "0x", then hex
// digits up to the first other character; 0 without digits; saturates at 0xFFFFFFFF.
[[nodiscard]] uint32_t ReadHexNumber(std::string_view text);

// The CRC-32 (text form, white space skipped) of the root's serialised markup from the end of
// its start tag to the last "<SecureCode>"; none without a "<SecureCode>" in it.
[[nodiscard]] std::optional<uint32_t> DerivedSecureCode(const xml::Node& root);

// Whether an element starts after the last "<SecureCode>" of the root's serialised markup (inside
// that SecureCode or after it): content the code does not protect.
[[nodiscard]] bool HasElementAfterSecureCode(const xml::Node& root);

// The value a signed document's SecureCode holds, as eight upper-case hex digits.
[[nodiscard]] std::string FormatSecureCode(uint32_t code);

class TamperCheck {
 public:
  // Shown once per failed check in test mode (a message box with the error icon, without
  // owner, kSecureCodeFailureText and kSecureCodeFailureCaption).
  using FailureNotice = std::function<void()>;

  TamperCheck(const config::ClientConfiguration& configuration, clientlog::ClientLog& log,
              const RunContext& run_context, FailureNotice notice = {});

  // Whether the document may be used: it has no SecureCode and the record has no base, or its
  // SecureCode is right and, when the record has a base, no element follows it. Logs what it
  // finds; the base itself is never logged.
  [[nodiscard]] bool VerifySecureCode(const xml::Document& document) const;

 private:
  const config::ClientConfiguration& configuration_;
  clientlog::ClientLog& log_;
  const RunContext& run_context_;
  FailureNotice notice_;
};

}  // namespace session
