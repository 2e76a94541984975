// Command-line quoting shared by both targets: the Windows back end uses it to start programs,
// and the tests check it everywhere.

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {
namespace {

bool NeedsQuotes(const std::string& argument) {
  return argument.empty() || argument.find_first_of(" \t\n\v\"") != std::string::npos;
}

// The C runtime's rule: backslashes are literal unless they precede a quote, where 2n
// backslashes give n and a following quote is a delimiter; 2n+1 give n and a literal quote.
void AppendQuoted(const std::string& argument, std::string& line) {
  if (!NeedsQuotes(argument)) {
    line += argument;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(backslashes * 2 + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  // Before the closing quote every backslash must be doubled.
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string QuoteCommandLine(const std::string& program,
                             const std::vector<std::string>& arguments) {
  // The program name is split differently: up to the next quote when it starts with one, with
  // no backslash escapes. Paths cannot hold quotes, so quoting it whole is enough.
  std::string line;
  if (program.find_first_of(" \t") != std::string::npos || program.empty()) {
    line = '"' + program + '"';
  } else {
    line = program;
  }
  for (const std::string& argument : arguments) {
    line += ' ';
    AppendQuoted(argument, line);
  }
  return line;
}

}  // namespace platform
