#pragma once

// A small scanner of the markup around a document's root element, for the sign command's edits:
// it runs only on text the XML parser has already accepted, and finds where the root and its
// children of one name begin and end, so that an edit keeps every other character.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velloro_config {

[[nodiscard]] bool IsBlank(char c);

struct Tag {
  std::string name;
  size_t end = std::string::npos;  // just after ">"
  bool closing = false;
  bool empty = false;  // "<E/>"
};

// A child of the root: [begin, end) is the whole element; [content_begin, content_end) what lies
// between its tags (empty for "<E/>", whose content_begin and content_end are both `end`).
struct RootChild {
  size_t begin = 0;
  size_t content_begin = 0;
  size_t content_end = 0;
  size_t end = 0;
  bool empty = false;
};

struct RootLayout {
  size_t start = 0;  // "<" of the root's start tag
  Tag start_tag;
  size_t end_tag = std::string::npos;  // "<" of its end tag; npos for an empty root
  std::vector<RootChild> children;     // the root's children named as asked, in order
};

// The layout of `text`'s root and of its children named `child_name`; none when the root or
// its end cannot be found.
[[nodiscard]] std::optional<RootLayout> ScanRoot(const std::string& text,
                                                 std::string_view child_name);

// `text` with the empty root of `layout` ("<Velloro/>", "<Velloro />") holding `element`.
[[nodiscard]] std::string FillEmptyRoot(const std::string& text, const RootLayout& layout,
                                        const std::string& element);

// The line break of `blanks` ("\r\n" when it has one, else "\n"); none when it has no line
// break, so that an element put there stays on the line it joins.
[[nodiscard]] std::optional<std::string> LineBreakIn(std::string_view blanks);

// The blanks from the end of the root's start tag to its first child, when the children are on
// lines of their own: what a new child written on its own line is indented with.
[[nodiscard]] std::string ChildIndent(const std::string& text, const RootLayout& layout);

}  // namespace velloro_config
