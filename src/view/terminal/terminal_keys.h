#pragma once

// What the keys the terminal sends do on a screen that the terminal layout has laid out: the
// bytes read as keys, and each key's action (typing into the focused field, moving the focus,
// or the layout's binding of the key).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/terminal/terminal_layout.h"

namespace window_model {

// A key as the terminal sent it.
struct TerminalKey {
  enum class Kind {
    kKey,       // `key` alone: Enter ('\r'), Escape, Ctrl-C, an arrow ('<', '>')
    kText,      // a character to type, `text`; `key` is its key for `TerminalView::keys` (a
                // letter in lower case, a digit, ' '), 0 when it has none
    kErase,     // Backspace
    kClear,     // Ctrl-U: the whole field
    kNext,      // Tab, Down
    kPrevious,  // Shift-Tab, Up
  };
  Kind kind = Kind::kKey;
  char key = 0;
  std::string text;
};

// The keys in what the terminal sent; bytes of no key are dropped.
[[nodiscard]] std::vector<TerminalKey> DecodeKeys(std::string_view bytes);
// What the key does on the screen laid out as `view`; none when nothing.
[[nodiscard]] std::optional<TerminalAction> KeyAction(const TerminalView& view,
                                                      const TerminalKey& key);

}  // namespace window_model
