#include "product_placement.h"

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "root_scanner.h"
#include "xml/markup.h"

namespace velloro_config {

namespace {

constexpr std::string_view kProduct = "Product";

// C0 controls, DEL, and the C1 controls U+0080..U+009F as UTF-8 writes them.
bool HasControlCharacter(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F)
      return true;
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[at + 1]) >= 0x80)
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> ProductNameError(std::string_view name) {
  if (name.empty())
    return "the product name is empty";
  if (HasControlCharacter(name))
    return "the product name has control characters";
  if (name.front() == ' ' || name.back() == ' ')
    return "the product name starts or ends with a blank, which clients do not read";
  // The name must be one a client's record can carry as its application_name.
  config::ClientConfiguration record{};
  if (const config::FieldError error = config::SetRecordField(record, "application_name", name))
    return "the product name cannot be a client's application_name: " + *error;
  return std::nullopt;
}

std::optional<std::string> PlaceProduct(const std::string& text, std::string_view name) {
  const std::optional<RootLayout> layout = ScanRoot(text, kProduct);
  if (!layout)
    return std::nullopt;
  const std::string escaped = xml::EscapeMarkupText(name);
  const std::string element = "<Product>" + escaped + "</Product>";
  std::string out = text;
  if (!layout->children.empty()) {
    const RootChild& product = layout->children.front();
    if (product.empty)
      out.replace(product.begin, product.end - product.begin, element);
    else
      out.replace(product.content_begin, product.content_end - product.content_begin, escaped);
    return out;
  }
  if (layout->end_tag == std::string::npos)
    return FillEmptyRoot(out, *layout, element);

  const size_t after_start = layout->start_tag.end;
  size_t first_child = after_start;
  while (first_child < layout->end_tag && IsBlank(out[first_child]))
    ++first_child;
  const std::optional<std::string> newline =
      LineBreakIn(std::string_view(out.data() + after_start, first_child - after_start));
  out.insert(after_start, newline ? *newline + ChildIndent(out, *layout) + element : element);
  return out;
}

}  // namespace velloro_config
