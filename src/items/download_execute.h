#pragma once

// Programs that the update description starts at named phases of an update.

#include <string>
#include <vector>

#include "items/download_base.h"
#include "log/client_log.h"
#include "platform/system_info.h"

namespace items {

struct ExecEntry {
  std::string command;  // the program, optionally followed by one character and 'parameters'
  std::string phase;    // empty for an item outside any RunAt, which never runs
  bool wait = false;    // wait for the program to end, at most 30 seconds
};

class DownloadExecute : public DownloadBase {
 public:
  DownloadExecute(platform::SystemInfo& system_info, clientlog::ClientLog& log)
      : system_info_(system_info), log_(log) {}
  DownloadExecute(const DownloadExecute&) = delete;
  DownloadExecute& operator=(const DownloadExecute&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "Execute"; }
  // `context` is the phase of the enclosing RunAt element. Always true.
  bool ReadNode(const platform::XmlNode& element, const std::string& context) override;
  // Running the programs of the phase comes with installation; succeeds without doing
  // anything.
  bool Apply(const std::string& context) override;

  [[nodiscard]] const std::vector<ExecEntry>& Entries() const { return entries_; }
  // The entries that run when `phase` fires, in list order.
  [[nodiscard]] std::vector<const ExecEntry*> EntriesOfPhase(const std::string& phase) const;

 private:
  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  std::vector<ExecEntry> entries_;
};

}  // namespace items
