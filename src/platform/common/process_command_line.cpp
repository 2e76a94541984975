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
  if (!arguments.empty())
    line += ' ' + QuoteArguments(arguments);
  return line;
}

std::string QuoteArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0)
      line += ' ';
    AppendQuoted(arguments[i], line);
  }
  return line;
}

std::vector<std::string> SplitCommandLine(const std::string& command_line) {
  std::vector<std::string> arguments;
  std::string argument;
  bool in_argument = false;
  bool quoted = false;
  for (size_t i = 0; i < command_line.size(); ++i) {
    const char c = command_line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument)
        arguments.push_back(std::move(argument));
      argument.clear();
      in_argument = false;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      const size_t end = command_line.find_first_not_of('\\', i);
      const size_t count = (end == std::string::npos ? command_line.size() : end) - i;
      if (end != std::string::npos && command_line[end] == '"') {
        argument.append(count / 2, '\\');
        if (count % 2 == 1) {
          argument += '"';
          i = end;
          continue;
        }
      } else {
        argument.append(count, '\\');
      }
      i += count - 1;
    } else if (c == '"') {
      // Two quotes inside a quoted part stand for one, which the runtimes since 2008 keep.
      if (quoted && i + 1 < command_line.size() && command_line[i + 1] == '"') {
        argument += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else {
      argument += c;
    }
  }
  if (in_argument)
    arguments.push_back(std::move(argument));
  return arguments;
}

}  // namespace platform
