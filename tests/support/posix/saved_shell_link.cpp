/*
 * Turns a desktop entry file back into the values it was written from. ReadSavedShellLink gathers
 * the keys of the main group, undoes the string escapes, takes the quoting of Exec apart on top of
 * that, and has desktop-file-validate check the same file. Trouble with the validator comes back
 * as text in validation_errors, so a link that can be read gives a result even when it is invalid.
 */
#include "support/saved_shell_link.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <vector>

#include "platform/shell_link.h"
#include "support/test_files.h"

extern char** environ;

namespace test_support {
namespace {

// The string escapes of the desktop entry format undone.
std::string Unescape(const std::string& value) {
  std::string text;
  for (size_t at = 0; at < value.size(); ++at) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[at] != '\\' || at + 1 == value.size()) {
      text += value[at];
      continue;
    }
    const char next = value[++at];
    switch (next) {
      case 's':
        text += ' ';
        break;
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      default:
        text += next;
    }
  }
  return text;
}

// The one argument of an Exec value, its quotes and field-code doubling undone. A value that
// is not one quoted argument comes back as it stands, so the test sees it.
std::string ExecArgument(const std::string& exec) {
  if (exec.size() < 2 || exec.front() != '"' || exec.back() != '"')
    return exec;
  std::string argument;
  // The bounds leave out both quotes, and at + 2 < size() means that the next character still lies
  // before the closing one. "a%%b" with its quotes has size 6: at 2 the second % is skipped over,
  // and the result is a%b.
  for (size_t at = 1; at + 1 < exec.size(); ++at) {
    char c = exec[at];
    if (c == '\\' && at + 2 < exec.size())
      c = exec[++at];
    else if (c == '%' && at + 2 < exec.size() && exec[at + 1] == '%')
      ++at;
    argument += c;
  }
  return argument;
}

// What desktop-file-validate printed when it failed; empty when it passed the file.
std::string Validate(const std::string& path) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0)
    return "no pipe for desktop-file-validate";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string program = "desktop-file-validate";
  std::string file = path;
  char* argv[] = {program.data(), file.data(), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // As long as the parent holds a write end, read never reports the end of the output.
  close(pipe_ends[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof(buffer))) > 0;)
    output.append(buffer, static_cast<size_t>(got));
  close(pipe_ends[0]);
  if (spawned != 0)
    return "desktop-file-validate could not be started (scripts/setup installs it)";
  // Waiting comes after reading, because a child that fills the pipe would block and never exit.
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    return {};
  return output.empty() ? "desktop-file-validate failed" : output;
}

}  // namespace

std::optional<SavedShellLink> ReadSavedShellLink(const std::string& link_path) {
  const std::string path = platform::ShellLinkFilePath(link_path);
  if (access(path.c_str(), R_OK) != 0)
    return std::nullopt;
  std::istringstream lines(ReadWholeFile(path));
  std::map<std::string, std::string> keys;
  std::string line;
  bool in_entry = false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '[') {
      // Keys of other groups are skipped, as they may have the same names.
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    // Only the first '=' splits, so a value may contain more of them. A repeated key keeps its
    // last value.
    const size_t equals = line.find('=');
    if (in_entry && equals != std::string::npos)
      keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  SavedShellLink saved;
  // operator[] gives an empty string for a key the file lacks.
  saved.type = Unescape(keys["Type"]);
  saved.name = Unescape(keys["Name"]);
  // The string escapes are the outer layer and must go first: \\$ in the file becomes \$, and
  // ExecArgument makes that $.
  saved.target = ExecArgument(Unescape(keys["Exec"]));
  saved.description = Unescape(keys["Comment"]);
  saved.icon_source = Unescape(keys["Icon"]);
  saved.validation_errors = Validate(path);
  return saved;
}

}  // namespace test_support
