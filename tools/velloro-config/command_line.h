#pragma once

// The tool's command line:
//   velloro-config record [--from FILE]... [--set FIELD=VALUE]... --out FILE
//   velloro-config embed CLIENT --out NEWCLIENT [--record FILE] [--from FILE]...
//                        [--set FIELD=VALUE]... [--public-key FILE]
//   velloro-config show CLIENT
//   velloro-config sign DOC.xml [--base HEX] [--key FILE] [--out FILE]   (sign_command.h)
//   velloro-config keys --out FILE                                       (keys_command.h)

#include <optional>
#include <string>
#include <vector>

namespace velloro_config {

enum class Command { kRecord, kEmbed, kShow, kHelp };

struct Options {
  Command command = Command::kHelp;
  std::string client;                      // embed, show
  std::string out;                         // record, embed
  std::optional<std::string> record_file;  // embed
  std::optional<std::string> public_key;   // embed: the public key file of "keys"
  std::vector<std::string> from_files;     // in the order given
  std::vector<std::string> settings;       // FIELD=VALUE, in the order given
};

struct ParsedCommandLine {
  std::optional<Options> options;
  std::string error;  // set when options is empty
};

[[nodiscard]] ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

[[nodiscard]] const char* UsageText();

}  // namespace velloro_config
