#include "view/terminal/terminal_keys.h"

#include <algorithm>

namespace window_model {
namespace {

// The text without its last character.
std::string Erased(std::string text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
    text.pop_back();
  if (!text.empty())
    text.pop_back();
  return text;
}

TerminalKey Key(char key) {
  return {TerminalKey::Kind::kKey, key, {}};
}

TerminalKey Text(std::string text, char key) {
  return {TerminalKey::Kind::kText, key, std::move(text)};
}

TerminalKey Move(TerminalKey::Kind kind) {
  return {kind, 0, {}};
}

}  // namespace

std::vector<TerminalKey> DecodeKeys(std::string_view bytes) {
  std::vector<TerminalKey> keys;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\x1b') {
      if (i + 1 >= bytes.size()) {
        keys.push_back(Key('\x1b'));
        continue;
      }
      // An escape sequence: arrows and Shift-Tab move, the rest is skipped to its final byte.
      size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
        ++end;
      if (end < bytes.size()) {
        switch (bytes[end]) {
          case 'C':
            keys.push_back(Key('>'));
            break;
          case 'D':
            keys.push_back(Key('<'));
            break;
          case 'A':
          case 'Z':
            keys.push_back(Move(TerminalKey::Kind::kPrevious));
            break;
          case 'B':
            keys.push_back(Move(TerminalKey::Kind::kNext));
            break;
          default:
            break;
        }
      }
      i = end;
    } else if (c == '\r' || c == '\n' || c == '\x03') {
      keys.push_back(Key(c == '\n' ? '\r' : c));
    } else if (c == '\t') {
      keys.push_back(Move(TerminalKey::Kind::kNext));
    } else if (c == '\x7f' || c == '\b') {
      keys.push_back(Move(TerminalKey::Kind::kErase));
    } else if (c == '\x15') {
      keys.push_back(Move(TerminalKey::Kind::kClear));
    } else if (byte >= 0x20 && byte < 0x7F) {
      char key = 0;
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        key = static_cast<char>(c | 0x20);
      else if ((c >= '0' && c <= '9') || c == ' ')
        key = c;
      keys.push_back(Text(std::string(1, c), key));
    } else if (byte >= 0xC0) {
      // A character of several bytes is typed whole.
      size_t end = i + 1;
      while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        ++end;
      keys.push_back(Text(std::string(bytes.substr(i, end - i)), 0));
      i = end - 1;
    }
  }
  return keys;
}

std::optional<TerminalAction> KeyAction(const TerminalView& view, const TerminalKey& key) {
  const auto mapped = [&](char k) -> std::optional<TerminalAction> {
    const auto found = view.keys.find(k);
    if (k == 0 || found == view.keys.end())
      return std::nullopt;
    return found->second;
  };
  const auto at =
      std::find_if(view.stops.begin(), view.stops.end(),
                   [&](const TerminalView::Stop& stop) { return stop.id == view.focus; });
  const auto focus_on = [&](int32_t id) {
    return TerminalAction{TerminalAction::Kind::kFocus, view.focus_window, id, {}};
  };
  const auto type = [&](std::string text) {
    return TerminalAction{TerminalAction::Kind::kType, view.focus_window, view.focus,
                          std::move(text)};
  };
  switch (key.kind) {
    case TerminalKey::Kind::kNext:
    case TerminalKey::Kind::kPrevious: {
      if (at == view.stops.end())
        return std::nullopt;
      const auto count = static_cast<ptrdiff_t>(view.stops.size());
      const ptrdiff_t step = key.kind == TerminalKey::Kind::kNext ? 1 : count - 1;
      return focus_on(
          view.stops[static_cast<size_t>(((at - view.stops.begin()) + step) % count)].id);
    }
    case TerminalKey::Kind::kErase:
      return view.typing ? std::optional(type(Erased(view.focus_text))) : std::nullopt;
    case TerminalKey::Kind::kClear:
      return view.typing ? std::optional(type({})) : std::nullopt;
    case TerminalKey::Kind::kText:
      if (view.typing)
        return type(view.focus_text + key.text);
      if (key.key == ' ' && at != view.stops.end())
        return TerminalAction{TerminalAction::Kind::kClick, view.focus_window, view.focus, {}};
      return mapped(key.key);
    case TerminalKey::Kind::kKey:
      if (view.typing && key.key == '\r') {
        const auto next = std::find_if(at + 1, view.stops.end(),
                                       [](const TerminalView::Stop& stop) { return stop.input; });
        if (next != view.stops.end())
          return focus_on(next->id);
      }
      if (view.typing && (key.key == '<' || key.key == '>'))
        return std::nullopt;
      return mapped(key.key);
  }
  return std::nullopt;
}

}  // namespace window_model
