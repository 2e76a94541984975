/*
 * Turns the client's command line into a run mode and the text handed on to the main application.
 * The test prefix is looked for first; then the first word is compared with the two configured
 * switches and "Scheduler". A recognised switch is cut off the stored line, while in test and
 * standard mode the line stays whole, as TestDocumentPath needs it with its prefix.
 */
#include "session/run_context.h"

#include <string_view>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "support/text.h"

namespace session {
namespace {

struct SwitchWords {
  std::string first_word;
  std::string rest;
};

// Leading spaces, hyphens, slashes and backslashes go; the first word ends at the first space.
SwitchWords SplitSwitch(std::string_view command_line) {
  const size_t start = command_line.find_first_not_of(" -/\\");
  if (start == std::string_view::npos)
    return {};
  const std::string_view text = command_line.substr(start);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos)
    return {std::string(text), {}};
  // Only one space is dropped: "/Scheduler  x" gives "Scheduler" and " x".
  return {std::string(text.substr(0, space)), std::string(text.substr(space + 1))};
}

// An empty configured switch matches nothing; otherwise an empty command line, whose first word is
// empty too, would select that mode.
bool MatchesSwitch(const std::string& word, const std::string& switch_name) {
  return !switch_name.empty() && support::EqualsIgnoreCase(word, switch_name);
}

}  // namespace

std::string TestDocumentPath(const std::string& command_line) {
  // The prefix has eight letters and the separator may be any character, so nine are skipped:
  // testMode "C:\a b.xml" ends as C:\a b.xml.
  const size_t skipped = kTestModeWord.size() + 1;
  std::string path = command_line.size() > skipped ? command_line.substr(skipped) : std::string();
  const size_t start = path.find_first_not_of(" \"");
  path.erase(0, start == std::string::npos ? path.size() : start);
  while (!path.empty() && path.back() == '"')
    path.pop_back();
  return path;
}

RunContext::RunContext(const config::ClientConfiguration& configuration, clientlog::ClientLog& log)
    : configuration_(configuration), log_(log) {}

void RunContext::ParseCommandLine(const std::string& line, int32_t show) {
  command_line = line;
  show_command = show;
  log_.LogPair("Command line", line);

  // Exact case and at the very first character: the vendor tool starts test runs this way.
  if (line.starts_with(kTestModeWord)) {
    log_.LogLine("Test mode detected");
    run_mode = RunMode::kTest;
    return;
  }

  const SwitchWords words = SplitSwitch(line);
  if (MatchesSwitch(words.first_word, config::SlotText(configuration_.check_now_switch))) {
    run_mode = RunMode::kCheckNow;
    log_.LogLine("CheckNow mode detected");
  } else if (MatchesSwitch(words.first_word,
                           config::SlotText(configuration_.check_background_switch))) {
    run_mode = RunMode::kCheckBackground;
    log_.LogLine("CheckBackground mode detected");
  } else if (MatchesSwitch(words.first_word, "Scheduler")) {
    run_mode = RunMode::kScheduler;
    log_.LogLine("Scheduler mode detected");
  } else {
    // Returns before the cut below, so arguments meant for the main application stay complete.
    log_.LogLine("Standard launch mode (no command-line options for the update client)");
    return;
  }
  command_line = words.rest;
}

}  // namespace session
