#pragma once

// Where a SecureCode element goes in a document's text: found by a small scanner of markup that
// the XML parser has already accepted, so that the signed file keeps every other character.

#include <optional>
#include <string>

namespace velloro_config {

// `text` (UTF-8 or another encoding that keeps ASCII as it is) without the root's SecureCode
// children and with `element` as the root's last child, indented like the other children. None
// when the text's root cannot be found.
[[nodiscard]] std::optional<std::string> PlaceSecureCode(const std::string& text,
                                                         const std::string& element);

}  // namespace velloro_config
