#include "items/download_service.h"

#include "items/item_node_list.h"
#include "items/phases.h"

namespace items {

bool DownloadService::ReadNode(const platform::XmlNode& element, const std::string& context) {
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
  return true;
}

std::vector<const ServiceEntry*> DownloadService::EntriesOfPhase(const std::string& phase) const {
  return EntriesBoundTo(entries_, phase);
}

}  // namespace items
