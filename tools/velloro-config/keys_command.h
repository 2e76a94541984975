#pragma once

// velloro-config keys --out FILE
// Makes a new Ed25519 release key pair: the secret key goes to FILE (a new file, readable by
// its owner only), the public key to FILE.pub and to standard output. Existing files are never
// replaced: a lost secret key means no client built with its public key can be updated again.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "config/signing_files.h"

namespace velloro_config {

// `arguments` are the words after "keys". Returns the process exit code.
[[nodiscard]] int RunKeys(const std::vector<std::string>& arguments, std::ostream& out,
                          std::ostream& errors);

// The key files the other commands take; none after a message on `errors` (prefixed with
// `command`). The secret key's reader warns when others may read the file; its caller wipes
// the seed when done.
[[nodiscard]] std::optional<config::SecretKeyFile> ReadSecretKeyFile(const std::string& path,
                                                                     const std::string& command,
                                                                     std::ostream& errors);
[[nodiscard]] std::optional<config::PublicKeyFile> ReadPublicKeyFile(const std::string& path,
                                                                     const std::string& command,
                                                                     std::ostream& errors);

}  // namespace velloro_config
