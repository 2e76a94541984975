#pragma once

// Programs that the update description starts at named phases of an update.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "items/directory_tags.h"
#include "items/download_base.h"
#include "log/client_log.h"
#include "platform/system_info.h"
#include "support/clock.h"

namespace items {

struct ExecEntry {
  std::string command;  // the program, optionally followed by one character and 'parameters'
  std::string phase;    // empty for an item outside any RunAt, which never runs
  bool wait = false;    // wait for the program to end, at most 30 seconds
};

// A command text taken apart: the program, and the parameters between single quotes.
struct ExecCommand {
  std::string program;
  std::string parameters;
};

// The program is the text before the first quote without its last character (the separator),
// the parameters what stands between that quote and the next; text after the closing quote is
// ignored. Without a pair of quotes the whole text is the program.
[[nodiscard]] ExecCommand SplitExecCommand(std::string_view command);

// How long a missing program is waited for, and how long a started one.
inline constexpr uint32_t kMissingProgramDelayMs = 500;
inline constexpr int kMissingProgramDelays = 2;
inline constexpr uint32_t kProcessWaitLimitMs = 30000;
// The wait for a program's end is taken in steps of this on the clock.
inline constexpr uint32_t kProcessWaitStepMs = 50;

class DownloadExecute : public DownloadBase {
 public:
  // Programs are located with `translate_tag`; every wait is taken on `clock`.
  DownloadExecute(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                  DirTagTranslator translate_tag, const support::Clock& clock)
      : system_info_(system_info),
        log_(log),
        translate_tag_(std::move(translate_tag)),
        clock_(clock) {}
  DownloadExecute(const DownloadExecute&) = delete;
  DownloadExecute& operator=(const DownloadExecute&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "Execute"; }
  // `context` is the phase of the enclosing RunAt element. Always true.
  bool ReadNode(const xml::Node& element, const std::string& context) override;
  // Starts the programs of the phase `context` in list order through the shell, each after
  // waiting up to a second for it to appear, and waits up to 30 seconds for those that ask for
  // it. A start the system refuses shows no error box and is not reported. Always true: an
  // execution item never fails an update.
  bool Apply(const std::string& context) override;

  [[nodiscard]] const std::vector<ExecEntry>& Entries() const { return entries_; }
  // The entries that run when `phase` fires, in list order.
  [[nodiscard]] std::vector<const ExecEntry*> EntriesOfPhase(const std::string& phase) const;

 private:
  void Run(const ExecEntry& entry, const std::string& phase);
  // False, after the log pair "Error: Exe missing", when the program did not appear.
  bool AwaitProgram(const std::string& program);

  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  DirTagTranslator translate_tag_;
  const support::Clock& clock_;
  std::vector<ExecEntry> entries_;
};

}  // namespace items
