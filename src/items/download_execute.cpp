#include "items/download_execute.h"

#include "items/item_node_list.h"
#include "items/item_text.h"
#include "items/phases.h"
#include "platform/file_system.h"
#include "platform/process_control.h"

namespace items {

ExecCommand SplitExecCommand(std::string_view command) {
  // "setup.exe '/s /q'" gives the program "setup.exe" and the parameters "/s /q"; text after the
  // closing quote is dropped. Without a closed pair of quotes the whole command is the program.
  const size_t open = command.find('\'');
  const size_t close = open == std::string_view::npos ? open : command.find('\'', open + 1);
  if (close == std::string_view::npos)
    return {std::string(command), std::string()};
  // The character before the quote is the separator, whatever it is.
  const size_t program_end = open == 0 ? 0 : open - 1;
  return {std::string(command.substr(0, program_end)),
          std::string(command.substr(open + 1, close - open - 1))};
}

bool DownloadExecute::ReadNode(const xml::Node& element, const std::string& context) {
  const uint32_t os_bit = system_info_.OsBit();
  ItemNodeList phases(os_bit, log_);
  phases.Select(element, "RunAt");
  while (phases.Next()) {
    const std::string name = phases.Attribute("Name");
    if (name.empty()) {
      log_.LogLine("Phase not found for an execution item. Item ignored.");
      continue;
    }
    ReadNode(phases.Current(), name);
  }
  ItemNodeList items(os_bit, log_);
  items.Select(element, "Execute");
  while (items.Next()) {
    entries_.push_back(
        {items.Attribute("Name"), context, IsTrueFlag(items.Attribute("WaitForProcess"))});
  }
  return true;
}

bool DownloadExecute::Apply(const std::string& context) {
  // Entries are started only for a named phase, so an empty context succeeds without starting
  // anything.
  if (context.empty())
    return true;
  for (const ExecEntry* entry : EntriesOfPhase(context))
    Run(*entry, context);
  return true;
}

void DownloadExecute::Run(const ExecEntry& entry, const std::string& phase) {
  const ExecCommand command = SplitExecCommand(entry.command);
  // Only a tag at the start of the program is translated; the parameters go as written.
  const std::string program = ExpandPathTag(command.program, translate_tag_);
  log_.LogLine("Execute file: " + program + " " + phase);
  if (!AwaitProgram(program))
    return;
  // Nobody may be there to close an error box: a refused start passes silently.
  platform::ShellStartResult started = platform::ShellStart(
      program, command.parameters, platform::kShowCommandShow, platform::StartErrorUi::kSuppress);
  if (!entry.wait)
    return;
  log_.LogLine("Waiting for process to finish");
  // In steps on the clock, so the limit holds whatever the clock is.
  for (uint32_t waited = 0; waited < kProcessWaitLimitMs; waited += kProcessWaitStepMs) {
    // A wait of 0 only polls, and the sleeping is left to clock_. Any outcome but a timeout ends
    // the wait.
    if (started.process.Wait(0) != platform::WaitOutcome::kTimedOut)
      return;
    clock_.Sleep(kProcessWaitStepMs);
  }
}

bool DownloadExecute::AwaitProgram(const std::string& program) {
  for (int delays = 0;; ++delays) {
    if (platform::ReadAttributes(program) != platform::kInvalidFileAttributes)
      return true;
    // Tested after the look and before the sleep, so the program is looked for once more than
    // there are delays and no delay follows the last look.
    if (delays == kMissingProgramDelays)
      break;
    log_.LogPair("Delay: Exe missing", program);
    clock_.Sleep(kMissingProgramDelayMs);
  }
  log_.LogPair("Error: Exe missing", program);
  return false;
}

std::vector<const ExecEntry*> DownloadExecute::EntriesOfPhase(const std::string& phase) const {
  return EntriesBoundTo(entries_, phase);
}

}  // namespace items
