#include "items/download_service.h"

#include <optional>

#include "items/item_node_list.h"
#include "items/phases.h"
#include "log/system_error_text.h"
#include "support/text.h"

namespace items {

bool DownloadService::ReadNode(const xml::Node& element, const std::string& context) {
  const uint32_t os_bit = system_info_.OsBit();
  ItemNodeList phases(os_bit, log_);
  phases.Select(element, "RunAt");
  while (phases.Next()) {
    const std::string name = phases.Attribute("Name");
    if (name.empty()) {
      log_.LogLine("Phase not found for a service execution item. Item ignored.");
      continue;
    }
    ReadNode(phases.Current(), name);
  }
  ItemNodeList items(os_bit, log_);
  items.Select(element, "Execute");
  while (items.Next())
    entries_.push_back({items.Attribute("Name"), items.Attribute("Action"), context});
  return true;
}

bool DownloadService::Apply(const std::string& context) {
  // Actions read outside any RunAt carry an empty phase; returning here keeps an empty name from
  // firing them.
  if (context.empty())
    return true;
  for (const ServiceEntry* entry : EntriesOfPhase(context)) {
    log_.LogPair2("Managing service", entry->action, entry->service_name);
    const ServiceControlResult result = ServiceControl(entry->service_name, entry->action);
    // Covers both the manager and the service failing to open; the loop then goes on with the next
    // entry.
    if (!result.opened) {
      log_.LogLine("Service action failed!");
      log_.LogLine(clientlog::SystemErrorText(result.error));
    }
  }
  return true;
}

ServiceControlResult DownloadService::ServiceControl(const std::string& service_name,
                                                     const std::string& action) {
  // A failed opening is not remembered, so the next action tries again.
  if (manager_ == nullptr) {
    platform::ServiceManagerOpening opening = open_manager_();
    if (opening.manager == nullptr)
      return {false, opening.error};
    manager_ = std::move(opening.manager);
  }
  platform::ServiceOpening opening = manager_->Open(service_name);
  if (opening.service == nullptr)
    return {false, opening.error};
  platform::IService& service = *opening.service;
  // The results of the requests are not examined: a refused one is no failure of the update.
  const std::string word = support::ToLowerAscii(action);
  if (word == "start") {
    (void)service.Start();
  } else if (word == "stop") {
    (void)service.Control(platform::ServiceControlCode::kStop);
  } else if (word == "pause") {
    (void)service.Control(platform::ServiceControlCode::kPause);
  } else if (word == "continue" || word == "resume") {
    (void)service.Control(platform::ServiceControlCode::kContinue);
  } else if (word == "restart") {
    Restart(service);
  }
  // Reached for an unknown word too: the service was opened, and nothing was asked of it.
  return {true, 0};
}

void DownloadService::Restart(platform::IService& service) {
  // A start requested while the service is still stopping would be refused, and the service
  // would stay stopped: wait for the stop first, but not for ever.
  if (service.Control(platform::ServiceControlCode::kStop)) {
    // At most 30000 / 250 = 120 looks at the state. A state that cannot be read ends the wait
    // early, and the start is requested in each case, also when the limit runs out or the stop was
    // refused.
    for (uint32_t waited = 0; waited < kRestartStopLimitMs; waited += kRestartStopStepMs) {
      const std::optional<platform::ServiceState> state = service.QueryState();
      if (!state || *state == platform::ServiceState::kStopped)
        break;
      clock_.Sleep(kRestartStopStepMs);
    }
  }
  (void)service.Start();
}

std::vector<const ServiceEntry*> DownloadService::EntriesOfPhase(const std::string& phase) const {
  // The pointers refer to elements of `entries_`, so they must not be kept across a further
  // ReadNode, which can move them.
  return EntriesBoundTo(entries_, phase);
}

}  // namespace items
