#pragma once

// velloro-config sign DOC.xml [--base HEX] [--key FILE] [--out FILE] [--product NAME]
// With --product, first makes the root's Product element name NAME (replacing the text of the
// one the root has, or inserting it as the root's first child), so that the SecureCode and the
// signature cover it; without it, the document's Product, if any, stays as it is.
// With --base, gives an update description the SecureCode that clients built with the same
// security code base accept: the last child of the root, replacing any SecureCode the root
// has. The rest of the document's text stays as it was; without --out the document itself is
// rewritten. With --key (a secret key file of "keys"), then writes OUT.sig, the detached
// signature over the exact bytes of the finished document, after checking what clients with
// a key demand (a SHA256 on every file, an Expires that is well-formed and still ahead).

#include <iosfwd>
#include <string>
#include <vector>

namespace velloro_config {

// `arguments` are the words after "sign". What was written (the product, the SecureCode, the
// signature file) goes to `out` as it is in place. Returns the process exit code.
[[nodiscard]] int RunSign(const std::vector<std::string>& arguments, std::ostream& out,
                          std::ostream& errors);

}  // namespace velloro_config
