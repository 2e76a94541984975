// The vendor tool: writes configuration records, embeds them and the release key in built
// clients, makes release keys, signs update descriptions and lists release folders as file
// lists.

#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "filelist_command.h"
#include "keys_command.h"
#include "sign_command.h"

int main(int argc, char** argv) {
  using namespace velloro_config;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments[0] == "filelist")
    return RunFilelist({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
  if (!arguments.empty() && arguments[0] == "sign")
    return RunSign({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
  if (!arguments.empty() && arguments[0] == "keys")
    return RunKeys({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.options) {
    std::cerr << "velloro-config: " << parsed.error << "\n" << UsageText();
    return kExitBadInput;
  }
  const Options& options = *parsed.options;
  switch (options.command) {
    case Command::kRecord:
      return RunRecord(options, std::cerr);
    case Command::kEmbed:
      return RunEmbed(options, std::cerr);
    case Command::kShow:
      return RunShow(options, std::cout, std::cerr);
    case Command::kHelp:
      std::cout << UsageText();
      return kExitSuccess;
  }
  return kExitBadInput;
}
