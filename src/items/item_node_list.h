#pragma once

// The walk over the child elements of one kind below an item section's element, with the
// filter that drops elements meant for other Windows versions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "log/client_log.h"
#include "xml/document.h"

namespace items {

class ItemNodeList {
 public:
  // `os_bit` is the running system's bit of the OS attribute mask.
  ItemNodeList(uint32_t os_bit, clientlog::ClientLog& log) : os_bit_(os_bit), log_(log) {}
  ItemNodeList(const ItemNodeList&) = delete;
  ItemNodeList& operator=(const ItemNodeList&) = delete;

  // Lists the direct children of `element` named `child_name`, in document order.
  void Select(const xml::Node& element, std::string_view child_name);
  // Moves to the next listed element whose OS attribute (when it has one) includes the
  // system's bit, writing a log pair for every element passed over; false when none is left.
  [[nodiscard]] bool Next();
  // The current element's attribute of that name (exact case); empty when it has none.
  [[nodiscard]] std::string Attribute(const std::string& name) const;
  // The current element, for reading what lies below it. Only valid after Next gave true.
  [[nodiscard]] const xml::Node& Current() const { return *current_; }

 private:
  void LoadAttributes();

  uint32_t os_bit_;
  clientlog::ClientLog& log_;
  xml::NodeList nodes_;
  std::optional<xml::Node> current_;
  std::map<std::string, std::string> attributes_;
};

}  // namespace items
