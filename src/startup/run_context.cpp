/*
 * Works out what kind of run this is and starts the main application accordingly. ParseCommandLine
 * sets the mode and the text to pass on, and ReadUpdateType later adds the choices of the update
 * description, which depend on that mode. Both launch methods send `command_line` as it then
 * stands, so parsing has to come before them.
 */
#include "startup/run_context.h"

#include <optional>
#include <string_view>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "platform/file_system.h"
#include "platform/process_control.h"
#include "startup/system_info.h"
#include "support/text.h"
#include "platform/xml_document.h"

namespace startup {
namespace {

constexpr std::string_view kTestModeWord = "testMode";
constexpr uint32_t kInputIdleTimeoutMs = 10000;
// A main application still running this long after it was idle has not just handed over.
constexpr uint32_t kStillRunningWaitMs = 250;

struct SwitchWords {
  std::string first_word;
  std::string rest;
};

// Leading spaces, hyphens, slashes and backslashes go; the first word ends at the first space.
SwitchWords SplitSwitch(std::string_view command_line) {
  const size_t start = command_line.find_first_not_of(" -/\\");
  // A line of nothing but spaces, hyphens and slashes gives two empty texts, which ends as a
  // standard launch.
  if (start == std::string_view::npos)
    return {};
  const std::string_view text = command_line.substr(start);
  const size_t space = text.find(' ');
  if (space == std::string_view::npos)
    return {std::string(text), {}};
  // Just one space is dropped: "--Scheduler /x" gives "Scheduler" and "/x", while a second space
  // would stay at the front of the rest.
  return {std::string(text.substr(0, space)), std::string(text.substr(space + 1))};
}

// A missing child reads as empty text, so callers treat it like a text they do not recognise.
std::string ChildText(const platform::XmlNode& parent, std::string_view name) {
  const std::optional<platform::XmlNode> child = parent.SelectSingleNode(name);
  return child ? child->Text() : std::string();
}

// A switch left empty in the configuration matches nothing. Without this test an empty command
// line, whose first word is empty too, would select its mode.
bool MatchesSwitch(const std::string& word, const std::string& switch_name) {
  return !switch_name.empty() && support::EqualsIgnoreCase(word, switch_name);
}

}  // namespace

RunContext::RunContext(const config::ClientConfiguration& configuration, clientlog::ClientLog& log,
                       std::string client_folder)
    : configuration_(configuration), log_(log), client_folder_(std::move(client_folder)) {}

void RunContext::ParseCommandLine(const std::string& line, int32_t show) {
  command_line = line;
  show_command = show;
  log_.LogPair("Command line", line);

  // Exact case and at the very first character: the vendor tool starts test runs this way.
  if (line.starts_with(kTestModeWord)) {
    // Returning from here keeps the whole line in `command_line`, the test word included.
    log_.LogLine("Test mode detected");
    run_mode = RunMode::kTest;
    return;
  }

  const SwitchWords words = SplitSwitch(line);
  // The order decides when both configured switches are the same word: CheckNow wins.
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
    log_.LogLine("Standard launch mode (no command-line options for the update client)");
    // The line is passed on uncut, so "/open a.txt" keeps its slash.
    return;
  }
  command_line = words.rest;
}

void RunContext::ReadUpdateType(const platform::XmlNode& root) {
  const std::string update = ChildText(root, "UpdateType");
  // This looks for the word anywhere in the text and in exact case, unlike the restart texts
  // below, which must match whole but in either case. In a CheckNow run a text with both words
  // changes nothing, because the Critical branch is not reached.
  if (update.find("Silent") != std::string::npos) {
    // The user asked to see the check: a silent update would hide it.
    if (run_mode != RunMode::kCheckNow)
      update_type = UpdateType::kSilent;
  } else if (update.find("Critical") != std::string::npos) {
    update_type = UpdateType::kCritical;
  }

  const std::string restart = ChildText(root, "Restart");
  if (support::EqualsIgnoreCase(restart, "Automatic")) {
    restart_type = RestartType::kAutomatic;
  } else if (support::EqualsIgnoreCase(restart, "No restart")) {
    restart_type = RestartType::kNoRestart;
  } else if (support::EqualsIgnoreCase(restart, "Do not terminate EXE")) {
    // Nothing here sets this back to 0, so it outlasts a later description with another restart
    // text.
    do_not_terminate = 1;
    restart_type = RestartType::kNoRestart;
  }
}

const std::string& RunContext::MainApplicationPath() {
  if (main_application_path_.empty()) {
    main_application_path_ = (client_folder_.empty() ? ClientFolder() : client_folder_) +
                             config::SlotText(configuration_.main_executable);
  }
  return main_application_path_;
}

bool RunContext::MainApplicationExists() {
  // With an empty name the path would be the client folder itself, which exists and would pass for
  // the application.
  if (config::SlotText(configuration_.main_executable).empty())
    return false;
  if (platform::ReadAttributes(MainApplicationPath()) == platform::kInvalidFileAttributes) {
    log_.LogPair("Main application program not found", MainApplicationPath());
    return false;
  }
  return true;
}

bool RunContext::LaunchMainApplication() {
  if (!MainApplicationExists())
    return false;
  platform::ShellStartResult start =
      platform::ShellStart(MainApplicationPath(), command_line, show_command);
  // An accepted start without an open process handle counts as a failure too, since there is
  // nothing to wait on.
  if (!start.accepted || !start.process.IsOpen()) {
    log_.LogError("File launch failed with error", start.error);
    return false;
  }
  start.process.WaitForInputIdle(kInputIdleTimeoutMs);
  // An application that is idle after 2 s and ends 100 ms later gives false; one that outlives the
  // 250 ms gives true.
  return start.process.Wait(kStillRunningWaitMs) != platform::WaitOutcome::kEnded;
}

bool RunContext::RelaunchMainApplication() {
  if (!MainApplicationExists())
    return false;
  return platform::ShellStart(MainApplicationPath(), command_line, platform::kShowCommandShow)
      .accepted;
}

}  // namespace startup
