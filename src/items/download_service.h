#pragma once

// Windows service actions (start, stop, pause, continue, restart) that the update description
// asks for at named phases of an update.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "items/download_base.h"
#include "log/client_log.h"
#include "platform/service_control.h"
#include "platform/system_info.h"
#include "support/clock.h"

namespace items {

struct ServiceEntry {
  std::string service_name;
  std::string action;  // as written; compared without letter case when applied
  std::string phase;
};

// How long "restart" waits for the service to stop before it starts it again, and the steps
// in which it looks.
inline constexpr uint32_t kRestartStopLimitMs = 30000;
inline constexpr uint32_t kRestartStopStepMs = 250;

struct ServiceControlResult {
  // The manager and the service could be opened.
  bool opened = false;
  // The system error code of the opening that failed.
  uint32_t error = 0;
};

class DownloadService : public DownloadBase {
 public:
  // The service manager comes from `open_manager` on the first action and is kept; the restart
  // waits on `clock`.
  DownloadService(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                  const support::Clock& clock, platform::ServiceManagerFactory open_manager)
      : system_info_(system_info),
        log_(log),
        clock_(clock),
        open_manager_(std::move(open_manager)) {}
  DownloadService(const DownloadService&) = delete;
  DownloadService& operator=(const DownloadService&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "ServiceManager"; }
  // `context` is the phase of the enclosing RunAt element. Always true.
  bool ReadNode(const xml::Node& element, const std::string& context) override;
  // Applies the entries of the phase `context` in list order. Only a manager or service that
  // cannot be opened is reported; a refused control or start passes silently. Always true: a
  // service item never fails an update.
  bool Apply(const std::string& context) override;
  // Acts on one service by the action word ("start", "stop", "pause", "continue" or "resume",
  // "restart"; letter case ignored; any other word does nothing). "restart" waits, at most 30
  // seconds, for the service to stop before it starts it again.
  ServiceControlResult ServiceControl(const std::string& service_name, const std::string& action);

  [[nodiscard]] const std::vector<ServiceEntry>& Entries() const { return entries_; }
  // The entries that are applied when `phase` fires, in list order.
  [[nodiscard]] std::vector<const ServiceEntry*> EntriesOfPhase(const std::string& phase) const;

 private:
  void Restart(platform::IService& service);

  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  const support::Clock& clock_;
  platform::ServiceManagerFactory open_manager_;
  std::unique_ptr<platform::IServiceManager> manager_;
  std::vector<ServiceEntry> entries_;
};

}  // namespace items
