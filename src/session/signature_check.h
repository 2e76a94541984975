#pragma once

// The signature check of update descriptions. A client that carries its vendor's release key
// (config/release_key.h) reads a description only when the signature file beside it (the
// description's location + ".sig", from the same server pair) is the vendor's Ed25519
// signature over exactly the bytes that arrived; those bytes, and no others, are then parsed.
// A signed description must also give a SHA-256 for every file of its file list (the transfer
// checks each download against it) and, when it says when it expires, must not have expired:
// an old signed description replayed by someone on the way is refused after that moment. A
// client without a key does none of this.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/release_key.h"
#include "xml/document.h"

namespace clientlog {
class ClientLog;
}
namespace support {
class Clock;
}

namespace session {

inline constexpr char kExpiresPath[] = "Velloro/Expires";
inline constexpr char kFileListPath[] = "Velloro/FileList";
inline constexpr char kSha256Attribute[] = "SHA256";
// The product a release is for: a client's application_name (velloro-config sign --product).
inline constexpr char kProductPath[] = "Velloro/Product";

// "YYYY-MM-DDTHH:MM:SSZ" (UTC) as seconds since 1970-01-01; none for any other text, an
// impossible date or a year before 1970.
[[nodiscard]] std::optional<int64_t> ParseUtcTime(std::string_view text);

// The name of the first File of the file list (at any depth of its Directory elements) that
// gives no SHA256 of 64 hexadecimal digits; none when every one does.
[[nodiscard]] std::optional<std::string> FileWithoutSha256(const xml::Document& document);

// The product `document` names: the text of the root's Product element. None when there is no
// such element, when its text is empty, or when there are several: a release that names no one
// product is for none.
[[nodiscard]] std::optional<std::string> ProductOf(const xml::Document& document);

class SignatureCheck {
 public:
  // `clock` tells when a description expires.
  SignatureCheck(const config::ReleaseKey& release_key, clientlog::ClientLog& log,
                 const support::Clock& clock);

  // Whether descriptions must be signed: the client carries a key (or a key slot that cannot
  // be read, which makes every description fail).
  [[nodiscard]] bool Required() const { return release_key_.Required(); }

  // Whether `document` (the description's bytes as they arrived) may be parsed: `signature`,
  // the text found at `signature_location` (none when nothing was found there), is a signature
  // file by the client's key over exactly these bytes. Logs its verdict.
  [[nodiscard]] bool VerifySignature(std::string_view document,
                                     const std::optional<std::string>& signature,
                                     const std::string& signature_location) const;

  // What a signed description must hold besides: no Expires moment that has come, and a
  // SHA-256 for every file of its file list. Logs what it refuses.
  [[nodiscard]] bool VerifyContent(const xml::Document& document) const;

 private:
  void Refuse(const std::string& section) const;

  const config::ReleaseKey& release_key_;
  clientlog::ClientLog& log_;
  const support::Clock& clock_;
};

}  // namespace session
