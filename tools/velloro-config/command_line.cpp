#include "command_line.h"

namespace velloro_config {
namespace {

ParsedCommandLine Fail(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

const char* UsageText() {
  return "usage:\n"
         "  velloro-config record [--from FILE]... [--set FIELD=VALUE]... --out FILE\n"
         "      writes the resource text of a configuration record\n"
         "  velloro-config embed CLIENT --out NEWCLIENT [--record FILE] [--from FILE]...\n"
         "                       [--set FIELD=VALUE]... [--public-key FILE.pub]\n"
         "      writes a copy of CLIENT that carries the record; --record takes a file written\n"
         "      by \"record\", --from and --set are applied on top of it; --public-key gives\n"
         "      the copy the release key that descriptions must then be signed with (without\n"
         "      it the key CLIENT carries, if any, is kept)\n"
         "  velloro-config show CLIENT\n"
         "      lists the record embedded in CLIENT and the id of its release key\n"
         "  velloro-config keys --out FILE\n"
         "      makes a release key pair: the secret key in FILE (new, owner only), the public\n"
         "      key in FILE.pub and on standard output\n"
         "  velloro-config sign DOC.xml [--base HEX] [--key FILE] [--out FILE]\n"
         "                       [--product NAME]\n"
         "      gives DOC.xml the SecureCode of the security code base HEX (rewriting DOC.xml\n"
         "      without --out); with --key, then signs the result into DOC.xml.sig; with\n"
         "      --product, first names the product (the clients' application_name) in its\n"
         "      Product element\n"
         "  velloro-config filelist DIR [--src PREFIX] [--rule none|crc|version|date]...\n"
         "      prints a FileList section for the release folder DIR, with each file's size,\n"
         "      CRC and SHA256\n"
         "FILE given to --from holds FIELD=VALUE lines (UTF-8; # comments and blank lines\n"
         "allowed). Every --from is applied in order, then every --set in order.\n";
}

// The list begins at the command word, without the program's own name. The words keys, sign and
// filelist are unknown here and give an error, so a caller has to handle them before this call.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty())
    return Fail("no command given");
  Options options;
  const std::string& command = arguments[0];
  if (command == "record") {
    options.command = Command::kRecord;
  } else if (command == "embed") {
    options.command = Command::kEmbed;
  } else if (command == "show") {
    options.command = Command::kShow;
  } else if (command == "help" || command == "--help" || command == "-h") {
    // Returns with the default command, kHelp, and ignores whatever follows the word.
    return {options, {}};
  } else {
    return Fail("unknown command \"" + command + "\"");
  }

  size_t at = 1;
  if (options.command != Command::kRecord) {
    // A word with "--" in front is not taken as the client, so "embed --out x" reports a missing
    // client instead of using "--out" as a path.
    if (at >= arguments.size() || arguments[at].starts_with("--")) {
      return Fail(command + ": the client executable is missing");
    }
    options.client = arguments[at++];
  }
  const bool takes_options = options.command != Command::kShow;
  while (at < arguments.size()) {
    const std::string& name = arguments[at];
    if (!takes_options || !name.starts_with("--")) {
      return Fail(command + ": unexpected argument \"" + name + "\"");
    }
    // Every option takes exactly one value, and the value is used as it stands, even when it
    // starts with "--".
    if (at + 1 >= arguments.size())
      return Fail(command + ": " + name + " needs a value");
    const std::string& value = arguments[at + 1];
    at += 2;
    // Once out is filled, a second --out fails this test and ends in the last branch as a repeated
    // option. --record and --public-key work the same way, while --from and --set collect.
    if (name == "--out" && options.out.empty()) {
      options.out = value;
    } else if (name == "--from") {
      options.from_files.push_back(value);
    } else if (name == "--set") {
      // BuildRecord relies on this check when it splits the text at the first "=".
      if (value.find('=') == std::string::npos) {
        return Fail(command + ": --set needs FIELD=VALUE, got \"" + value + "\"");
      }
      options.settings.push_back(value);
    } else if (name == "--record" && options.command == Command::kEmbed && !options.record_file) {
      options.record_file = value;
    } else if (name == "--public-key" && options.command == Command::kEmbed &&
               !options.public_key) {
      options.public_key = value;
    } else {
      return Fail(command + ": unexpected or repeated option \"" + name + "\"");
    }
  }
  // Checked after the loop because --out may stand anywhere among the options.
  if (takes_options && options.out.empty())
    return Fail(command + ": --out is missing");
  return {options, {}};
}

}  // namespace velloro_config
