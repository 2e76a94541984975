// Process entry of the Linux client.

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/program_entry.h"

namespace {

constexpr int32_t kShowNormal = 1;  // SW_SHOWNORMAL

}  // namespace

int main(int argc, char** argv) {
  // One command line, as the Windows client receives it, quoted so that it splits back into
  // the same arguments.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return platform::RunClientProgram(platform::QuoteArguments(arguments), kShowNormal);
}
