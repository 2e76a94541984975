#pragma once

// The Product element of an update description: the name of the product a signed release is
// for, written into the document's text by the same careful scanner as the SecureCode, so that
// the signed file keeps every other character.

#include <optional>
#include <string>
#include <string_view>

namespace velloro_config {

// Why `name` (UTF-8, as given on the command line) cannot be a release's product: empty, with a
// control character, with a blank at either end (clients read the element's text trimmed), or
// no client's application_name (too long for the record's slot, invalid UTF-8). None when it
// can be one.
[[nodiscard]] std::optional<std::string> ProductNameError(std::string_view name);

// `text` (UTF-8 or another encoding that keeps ASCII as it is) whose root's first Product child
// now holds `name` alone, or, when the root has none, with "<Product>name</Product>" as the
// root's first child, on its own line and indented like the next child when the children are on
// lines of their own. "&", "<" and ">" of `name` are written as references. None when the
// text's root cannot be found.
[[nodiscard]] std::optional<std::string> PlaceProduct(const std::string& text,
                                                      std::string_view name);

}  // namespace velloro_config
