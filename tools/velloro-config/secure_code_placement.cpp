#include "secure_code_placement.h"

#include <string_view>

#include "root_scanner.h"

namespace velloro_config {

namespace {

constexpr std::string_view kSecureCode = "SecureCode";

// Removes [begin, end) and, when the element stood alone on its line, that line.
void RemoveElement(std::string& text, size_t begin, size_t end) {
  // The line break before the element goes and the one after it stays, so no blank line is left.
  // When anything but blanks precedes the element on its line, only the element is cut.
  size_t line = begin;
  while (line > 0 && (text[line - 1] == ' ' || text[line - 1] == '\t'))
    --line;
  if (line > 0 && text[line - 1] == '\n') {
    begin = line - 1;
    if (begin > 0 && text[begin - 1] == '\r')
      --begin;
  }
  text.erase(begin, end - begin);
}

}  // namespace

std::optional<std::string> PlaceSecureCode(const std::string& text, const std::string& element) {
  std::optional<RootLayout> layout = ScanRoot(text, kSecureCode);
  if (!layout)
    return std::nullopt;
  std::string out = text;
  for (auto it = layout->children.rbegin(); it != layout->children.rend(); ++it)
    RemoveElement(out, it->begin, it->end);
  layout = ScanRoot(out, kSecureCode);
  if (!layout)
    return std::nullopt;

  if (layout->end_tag == std::string::npos)
    return FillEmptyRoot(out, *layout, element);

  size_t insert_at = layout->end_tag;
  while (insert_at > layout->start_tag.end && IsBlank(out[insert_at - 1]))
    --insert_at;
  const std::optional<std::string> newline =
      LineBreakIn(std::string_view(out.data() + insert_at, layout->end_tag - insert_at));
  if (!newline) {
    out.insert(layout->end_tag, element);
    return out;
  }
  // On its own line, indented as the first child is.
  out.insert(insert_at, *newline + ChildIndent(out, *layout) + element);
  return out;
}

}  // namespace velloro_config
