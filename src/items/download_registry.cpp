#include "items/download_registry.h"

#include "items/item_node_list.h"

namespace items {
namespace {

std::string KeyBelow(const std::string& key_path, const std::string& name) {
  std::string below = key_path;
  below += '\\';
  below += name;
  return below;
}

}  // namespace

bool DownloadRegistry::ReadNode(const platform::XmlNode& element, const std::string& context) {
  const uint32_t os_bit = system_info_.OsBit();
  ItemNodeList keys(os_bit, log_);
  keys.Select(element, "Key");
  while (keys.Next()) {
    const std::string name = keys.Attribute("Name");
    if (!name.empty())
      ReadNode(keys.Current(), KeyBelow(context, name));
  }
  // The join above puts a "\" in front of the outermost name.
  const size_t start = context.find_first_not_of(" \\");
  const std::string key_path = start == std::string::npos ? std::string() : context.substr(start);
  ItemNodeList values(os_bit, log_);
  values.Select(element, "Value");
  while (values.Next())
    entries_.push_back({key_path, values.Attribute("Action"), values.Attribute("Name")});
  return true;
}

bool DownloadRegistry::Apply(const std::string& context) {
  return true;
}

}  // namespace items
