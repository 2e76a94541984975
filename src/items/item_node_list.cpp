#include "items/item_node_list.h"

#include "items/item_text.h"

namespace items {

void ItemNodeList::Select(const xml::Node& element, std::string_view child_name) {
  nodes_ = element.SelectNodes(child_name);
  current_.reset();
  attributes_.clear();
}

bool ItemNodeList::Next() {
  while ((current_ = nodes_.NextNode())) {
    LoadAttributes();
    const std::string os = Attribute("OS");
    if (os.empty())
      return true;
    // With OS="6" a system bit of 4 matches and a bit of 1 does not. Text without leading digits
    // gives 0, which matches no system.
    const auto mask = static_cast<uint32_t>(ParseDecimalPrefix(os));
    if ((mask & os_bit_) != 0)
      return true;
    log_.LogPair("Item skipped. Not targeted for this OS", Attribute("Name"));
  }
  // The loop ended with current_ empty; clearing the map keeps Attribute from answering with the
  // last element's values.
  attributes_.clear();
  return false;
}

std::string ItemNodeList::Attribute(const std::string& name) const {
  const auto found = attributes_.find(name);
  return found == attributes_.end() ? std::string() : found->second;
}

void ItemNodeList::LoadAttributes() {
  attributes_.clear();
  const size_t count = current_->AttributeCount();
  for (size_t index = 0; index < count; ++index) {
    if (std::optional<xml::AttributeEntry> attribute = current_->AttributeAt(index))
      attributes_[attribute->name] = attribute->text;
  }
}

}  // namespace items
