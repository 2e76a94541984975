#pragma once

// Windows service actions (start, stop, pause, continue, restart) that the update description
// asks for at named phases of an update.

#include <string>
#include <vector>

#include "items/download_base.h"
#include "log/client_log.h"
#include "platform/system_info.h"

namespace items {

struct ServiceEntry {
  std::string service_name;
  std::string action;  // as written; compared without letter case when applied
  std::string phase;
};

class DownloadService : public DownloadBase {
 public:
  DownloadService(platform::SystemInfo& system_info, clientlog::ClientLog& log)
      : system_info_(system_info), log_(log) {}
  DownloadService(const DownloadService&) = delete;
  DownloadService& operator=(const DownloadService&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "ServiceManager"; }
  // `context` is the phase of the enclosing RunAt element. Always true.
  bool ReadNode(const platform::XmlNode& element, const std::string& context) override;
  // Controlling the services of the phase comes with installation; succeeds without doing
  // anything.
  bool Apply(const std::string& context) override;

  [[nodiscard]] const std::vector<ServiceEntry>& Entries() const { return entries_; }
  // The entries that are applied when `phase` fires, in list order.
  [[nodiscard]] std::vector<const ServiceEntry*> EntriesOfPhase(const std::string& phase) const;

 private:
  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  std::vector<ServiceEntry> entries_;
};

}  // namespace items
