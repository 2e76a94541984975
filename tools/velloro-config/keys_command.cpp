/*
 * Makes an Ed25519 key pair with its two files, and reads such files back for other commands.
 * RunKeys checks the names, generates the pair, writes the secret file, then the public one, and
 * prints the public text. ReadSecretKeyFile and ReadPublicKeyFile follow one pattern: read, parse,
 * report a problem under the name of the calling command, and return nothing on failure. File
 * texts that hold a secret live in a WipedText, which wipes them when it goes out of scope.
 */
#include "keys_command.h"

#include <filesystem>
#include <ostream>
#include <utility>

#include "commands.h"
#include "platform/crypto.h"
#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/secret_file.h"
#include "tool_files.h"

namespace velloro_config {
namespace {

constexpr char kPublicKeySuffix[] = ".pub";
constexpr char kKeysUsage[] = "usage: velloro-config keys --out FILE\n";

std::string Reason() {
  return platform::SystemErrorMessage(platform::LastErrorCode()).value_or("unknown error");
}

// Wipes a text that held a secret when it goes.
struct WipedText {
  std::string text;
  // Runs on every way out of a function, so early returns need no wipe of their own. It also works
  // for a const WipedText, since an object is no longer const inside its destructor.
  ~WipedText() { platform::WipeSecret(text.data(), text.size()); }
};

}  // namespace

int RunKeys(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  // Exactly one form is accepted. An empty name is refused because the public file would then be
  // called just ".pub".
  if (arguments.size() != 2 || arguments[0] != "--out" || arguments[1].empty()) {
    errors << "velloro-config keys: " << kKeysUsage;
    return kExitBadInput;
  }
  const std::string& secret_path = arguments[1];
  const std::string public_path = secret_path + kPublicKeySuffix;
  std::error_code error;
  // Looked up before a key is made, since WriteFile below tells only success from failure. The
  // secret file needs no such check here: WriteNewSecretFile reports an existing one as kExists.
  if (std::filesystem::exists(std::filesystem::u8path(public_path), error)) {
    errors << "velloro-config keys: \"" << public_path
           << "\" exists already; it is not replaced (choose another name)\n";
    return kExitBadInput;
  }
  std::optional<platform::Ed25519KeyPair> pair = platform::GenerateEd25519KeyPair();
  if (!pair) {
    errors << "velloro-config keys: no key could be made (the system's random source failed)\n";
    return kExitFailure;
  }
  // Both texts have to be formatted before the seed is wiped, because the secret one is built from
  // the pair.
  const WipedText secret{config::FormatSecretKeyFile(*pair)};
  const std::string public_text = config::FormatPublicKeyFile(pair->public_key);
  platform::WipeSecret(pair->seed.data(), pair->seed.size());

  // The secret file comes first, so when it cannot be made no public file is left without its
  // partner. An existing file counts as bad input, a failed write as a failure.
  switch (platform::WriteNewSecretFile(secret_path, secret.text)) {
    case platform::SecretFileResult::kWritten:
      break;
    case platform::SecretFileResult::kExists:
      errors << "velloro-config keys: \"" << secret_path
             << "\" exists already; it is not replaced (choose another name)\n";
      return kExitBadInput;
    case platform::SecretFileResult::kFailed:
      errors << "velloro-config keys: cannot write \"" << secret_path << "\": " << Reason() << "\n";
      return kExitFailure;
  }
  if (!WriteFile(public_path, public_text)) {
    errors << "velloro-config keys: cannot write \"" << public_path << "\"\n";
    return kExitFailure;
  }
  // Only the public text goes to out; the message about the files goes to errors, so redirected
  // output holds nothing but the key.
  out << public_text;
  errors << "velloro-config keys: secret key in \"" << secret_path << "\" (keep it secret and "
         << "backed up), public key in \"" << public_path << "\"\n";
  return out.good() ? kExitSuccess : kExitFailure;
}

std::optional<config::SecretKeyFile> ReadSecretKeyFile(const std::string& path,
                                                       const std::string& command,
                                                       std::ostream& errors) {
  std::optional<std::string> content = ReadFile(path);
  if (!content) {
    errors << "velloro-config " << command << ": cannot read the key \"" << path << "\"\n";
    return std::nullopt;
  }
  // Taken over before parsing, so the text is wiped after a failed parse as well.
  WipedText text{std::move(*content)};
  config::ParsedFile<config::SecretKeyFile> parsed = config::ParseSecretKeyFile(text.text);
  if (!parsed.value) {
    errors << "velloro-config " << command << ": \"" << path
           << "\" is not a secret key file made by \"velloro-config keys\": " << parsed.error
           << "\n";
    return std::nullopt;
  }
  // This is a warning only, and the key is still returned. It comes after the parse, so it appears
  // only for a file that really holds a secret key.
  if (platform::SecretFileIsExposed(path)) {
    errors << "velloro-config " << command << ": warning: others may read the secret key \"" << path
           << "\" (chmod 600 it)\n";
  }
  return parsed.value;
}

std::optional<config::PublicKeyFile> ReadPublicKeyFile(const std::string& path,
                                                       const std::string& command,
                                                       std::ostream& errors) {
  const std::optional<std::string> content = ReadFile(path);
  if (!content) {
    errors << "velloro-config " << command << ": cannot read the public key \"" << path << "\"\n";
    return std::nullopt;
  }
  const config::ParsedFile<config::PublicKeyFile> parsed = config::ParsePublicKeyFile(*content);
  if (!parsed.value) {
    // A secret key given by mistake must not end up in every shipped client.
    const bool secret = content->starts_with(config::kSecretKeyFileHeader);
    errors << "velloro-config " << command << ": \"" << path << "\" is not a public key file"
           << (secret ? " (it is a secret key: give the .pub file beside it)" : "") << ": "
           << parsed.error << "\n";
    return std::nullopt;
  }
  return parsed.value;
}

}  // namespace velloro_config
