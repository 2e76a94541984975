#include "root_scanner.h"

#include <utility>

namespace velloro_config {

namespace {

// The tag starting at `at` ("<"), quotes honoured.
std::optional<Tag> ReadTag(const std::string& text, size_t at) {
  Tag tag;
  size_t pos = at + 1;
  if (pos < text.size() && text[pos] == '/') {
    tag.closing = true;
    ++pos;
  }
  const size_t name_begin = pos;
  while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != '>' && text[pos] != '/')
    ++pos;
  tag.name = text.substr(name_begin, pos - name_begin);
  char quote = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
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
      const size_t end = text.find(close, at + open.size());
      return end == std::string::npos ? text.size() : end + close.size();
    }
  }
  return std::string::npos;
}

// The document type declaration at `at`, with its internal subset.
size_t SkipDoctype(const std::string& text, size_t at) {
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

// "<" of the root's start tag: past the prolog's declarations, comments and document type.
std::optional<size_t> FindRootStart(const std::string& text) {
  size_t pos = 0;
  for (;;) {
    pos = text.find('<', pos);
    if (pos == std::string::npos)
      return std::nullopt;
    if (const size_t skipped = SkipSpecial(text, pos); skipped != std::string::npos) {
      pos = skipped;
    } else if (text.compare(pos, 2, "<!") == 0) {
      pos = SkipDoctype(text, pos);
    } else {
      return pos;
    }
  }
}

}  // namespace

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::optional<RootLayout> ScanRoot(const std::string& text, std::string_view child_name) {
  const std::optional<size_t> start = FindRootStart(text);
  if (!start)
    return std::nullopt;
  std::optional<Tag> root = ReadTag(text, *start);
  if (!root || root->closing)
    return std::nullopt;
  RootLayout layout;
  layout.start = *start;
  layout.start_tag = *root;
  if (root->empty)
    return layout;

  int depth = 1;
  std::optional<RootChild> open_child;
  size_t pos = root->end;
  while ((pos = text.find('<', pos)) != std::string::npos) {
    if (const size_t skipped = SkipSpecial(text, pos); skipped != std::string::npos) {
      pos = skipped;
      continue;
    }
    std::optional<Tag> tag = ReadTag(text, pos);
    if (!tag)
      return std::nullopt;
    const bool named = tag->name == child_name;
    if (tag->closing) {
      if (--depth == 0) {
        layout.end_tag = pos;
        return layout;
      }
      if (depth == 1 && named && open_child) {
        open_child->content_end = pos;
        open_child->end = tag->end;
        layout.children.push_back(*open_child);
        open_child.reset();
      }
    } else if (tag->empty) {
      if (depth == 1 && named)
        layout.children.push_back({pos, tag->end, tag->end, tag->end, true});
    } else {
      if (depth == 1 && named)
        open_child = RootChild{pos, tag->end, tag->end, tag->end, false};
      ++depth;
    }
    pos = tag->end;
  }
  return std::nullopt;
}

std::string FillEmptyRoot(const std::string& text, const RootLayout& layout,
                          const std::string& element) {
  std::string out = text;
  size_t close = layout.start_tag.end - 2;
  while (close > layout.start && IsBlank(out[close - 1]))
    --close;
  out.replace(close, layout.start_tag.end - close,
              ">" + element + "</" + layout.start_tag.name + ">");
  return out;
}

std::optional<std::string> LineBreakIn(std::string_view blanks) {
  if (blanks.find('\n') == std::string_view::npos)
    return std::nullopt;
  return blanks.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::string ChildIndent(const std::string& text, const RootLayout& layout) {
  size_t first_child = layout.start_tag.end;
  while (first_child < text.size() && IsBlank(text[first_child]))
    ++first_child;
  const std::string leading = text.substr(layout.start_tag.end, first_child - layout.start_tag.end);
  const size_t last_break = leading.rfind('\n');
  return last_break == std::string::npos ? "" : leading.substr(last_break + 1);
}

}  // namespace velloro_config
