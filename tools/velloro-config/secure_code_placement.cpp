/*
 * Makes an element the last child of a document's root by editing the text itself, without
 * building a tree. PlaceSecureCode has ScanRoot walk the tags and return byte offsets, cuts out
 * the SecureCode children found there, scans the shortened text again and inserts at the new
 * offsets. ScanRoot steps over comments, CDATA sections, processing instructions and the document
 * type, then uses ReadTag and a depth count to tell the root's own children from deeper elements.
 * The offsets in a RootLayout hold only for the text that was scanned.
 */
#include "secure_code_placement.h"

#include <string_view>
#include <utility>
#include <vector>

namespace velloro_config {

namespace {

constexpr std::string_view kSecureCode = "SecureCode";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct Tag {
  std::string name;
  size_t end = std::string::npos;  // just after ">"
  bool closing = false;
  bool empty = false;  // "<E/>"
};

// The tag starting at `at` ("<"), quotes honoured.
std::optional<Tag> ReadTag(const std::string& text, size_t at) {
  Tag tag;
  size_t pos = at + 1;
  if (pos < text.size() && text[pos] == '/') {
    tag.closing = true;
    ++pos;
  }
  const size_t name_begin = pos;
  // Stopping at "/" as well keeps it out of the name: "<E/>" gives "E".
  while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '>' && text[pos] != '/')
    ++pos;
  tag.name = text.substr(name_begin, pos - name_begin);
  char quote = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    // Inside quotes a ">" does not end the tag, and only the character that opened the value
    // closes it: in a="x>'y" both the ">" and the "'" are passed over.
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      tag.empty = text[pos - 1] == '/';
      tag.end = pos + 1;
      return tag.name.empty() ? std::nullopt : std::optional<Tag>(tag);
    }
  }
  return std::nullopt;
}

// Skips a comment, CDATA section or processing instruction at `at`; npos when none is there.
size_t SkipSpecial(const std::string& text, size_t at) {
  const std::pair<std::string_view, std::string_view> kinds[] = {
      {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  for (const auto& [open, close] : kinds) {
    if (text.compare(at, open.size(), open) == 0) {
      // An unclosed one runs to the end of the text, so ScanRoot's next search finds nothing and
      // it returns none.
      const size_t end = text.find(close, at + open.size());
      return end == std::string::npos ? text.size() : end + close.size();
    }
  }
  return std::string::npos;
}

// The document type declaration at `at`, with its internal subset.
size_t SkipDoctype(const std::string& text, size_t at) {
  // A ">" inside the internal subset ends a declaration there, not the document type: in <!DOCTYPE
  // Velloro [<!ENTITY a "b">]> the first one is met with brackets at 1 and passed over, the second
  // at 0.
  int brackets = 0;
  char quote = 0;
  for (size_t pos = at; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (quote != 0) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return pos + 1;
    }
  }
  return text.size();
}

// Each pair runs from the "<" of the element to just after its last ">". The pairs stand in
// document order, which PlaceSecureCode relies on when it removes them from the back.
struct RootLayout {
  size_t start = 0;  // "<" of the root's start tag
  Tag start_tag;
  size_t end_tag = std::string::npos;  // "<" of its end tag; npos for an empty root
  std::vector<std::pair<size_t, size_t>> secure_codes;  // the root's SecureCode children
};

std::optional<RootLayout> ScanRoot(const std::string& text) {
  RootLayout layout;
  size_t pos = 0;
  for (;;) {
    pos = text.find('<', pos);
    if (pos == std::string::npos)
      return std::nullopt;
    // Tried before the "<!" test, which would also match "<!--" and hand a comment to SkipDoctype.
    if (const size_t skipped = SkipSpecial(text, pos); skipped != std::string::npos) {
      pos = skipped;
    } else if (text.compare(pos, 2, "<!") == 0) {
      pos = SkipDoctype(text, pos);
    } else {
      break;
    }
  }
  std::optional<Tag> root = ReadTag(text, pos);
  if (!root || root->closing)
    return std::nullopt;
  layout.start = pos;
  layout.start_tag = *root;
  if (root->empty)
    return layout;

  // Counts the open elements, the root included, so a start tag met at depth 1 is a child of the
  // root. In <Velloro><SecureCode>1</SecureCode></Velloro> the tag at 9 raises it to 2, the
  // closing tag brings it back to 1 and (9, 35) is recorded; the root's end tag then takes it to
  // 0.
  int depth = 1;
  size_t secure_code_start = std::string::npos;
  pos = root->end;
  while ((pos = text.find('<', pos)) != std::string::npos) {
    if (const size_t skipped = SkipSpecial(text, pos); skipped != std::string::npos) {
      pos = skipped;
      continue;
    }
    std::optional<Tag> tag = ReadTag(text, pos);
    if (!tag)
      return std::nullopt;
    const bool secure_code = tag->name == kSecureCode;
    if (tag->closing) {
      if (--depth == 0) {
        layout.end_tag = pos;
        return layout;
      }
      if (depth == 1 && secure_code && secure_code_start != std::string::npos) {
        layout.secure_codes.emplace_back(secure_code_start, tag->end);
        secure_code_start = std::string::npos;
      }
    } else if (tag->empty) {
      if (depth == 1 && secure_code)
        layout.secure_codes.emplace_back(pos, tag->end);
    } else {
      if (depth == 1 && secure_code)
        secure_code_start = pos;
      ++depth;
    }
    pos = tag->end;
  }
  return std::nullopt;
}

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
  std::optional<RootLayout> layout = ScanRoot(text);
  if (!layout)
    return std::nullopt;
  std::string out = text;
  // Last to first, so that each removal leaves the offsets of the earlier elements valid.
  for (auto it = layout->secure_codes.rbegin(); it != layout->secure_codes.rend(); ++it)
    RemoveElement(out, it->first, it->second);
  // The removals have shifted the end tag, so the old layout no longer fits the text.
  layout = ScanRoot(out);
  if (!layout)
    return std::nullopt;

  if (layout->end_tag == std::string::npos) {
    // "<Velloro/>" or "<Velloro />" becomes "<Velloro>element</Velloro>".
    size_t close = layout->start_tag.end - 2;
    // For "<Velloro />" the tag ends at 11, so close starts at 9, on the "/", and steps back over
    // the blank to 8; the three characters from there are replaced.
    while (close > layout->start && IsBlank(out[close - 1]))
      --close;
    out.replace(close, layout->start_tag.end - close,
                ">" + element + "</" + layout->start_tag.name + ">");
    return out;
  }

  size_t insert_at = layout->end_tag;
  while (insert_at > layout->start_tag.end && IsBlank(out[insert_at - 1]))
    --insert_at;
  // A view into out: it must not be used once out has been changed.
  const std::string_view trailing(out.data() + insert_at, layout->end_tag - insert_at);
  if (trailing.find('\n') == std::string_view::npos) {
    out.insert(layout->end_tag, element);
    return out;
  }
  // On its own line, indented as the first child is.
  const std::string newline = trailing.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  size_t first_child = layout->start_tag.end;
  while (first_child < out.size() && IsBlank(out[first_child]))
    ++first_child;
  const std::string leading =
      out.substr(layout->start_tag.end, first_child - layout->start_tag.end);
  const size_t last_break = leading.rfind('\n');
  const std::string indent = last_break == std::string::npos ? "" : leading.substr(last_break + 1);
  // The blanks before the end tag stay behind the new element, so the end tag keeps its own line
  // and indentation.
  out.insert(insert_at, newline + indent + element);
  return out;
}

}  // namespace velloro_config
