// Process entry of the Linux client.

#include <string>

#include "startup/client_main.h"

namespace {

// The arguments joined back into one command line, as the Windows client receives it; an
// argument with a space in it is quoted.
std::string JoinCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (i > 1)
      line += ' ';
    if (argument.find(' ') != std::string::npos) {
      line += '"' + argument + '"';
    } else {
      line += argument;
    }
  }
  return line;
}

constexpr int32_t kShowNormal = 1;  // SW_SHOWNORMAL

}  // namespace

int main(int argc, char** argv) {
  return startup::RunClient(JoinCommandLine(argc, argv), kShowNormal);
}
