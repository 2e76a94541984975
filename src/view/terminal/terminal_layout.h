#pragma once

// What the terminal host shows of a window and which keys act on it, worked out from the
// window model alone: the lines to draw (wrapped to the terminal's width, texts of outside
// origin stripped of control characters) and the keys with what they do. Drawing and reading
// keys are the host's.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/window_model_host.h"

namespace window_model {

// What a key does.
struct TerminalAction {
  enum class Kind {
    kButton,   // presses a sheet button (id)
    kClick,    // clicks a control of `window` (id): a check box, radio or dialog button
    kCommand,  // sends the sheet a command (id)
    kClose,    // the window's close box
    kPager,    // reads the long text in the pager
    kType,     // the input edit (id) of `window` now holds `text`
    kFocus,    // the control (id) of `window` gets the focus
  };
  Kind kind = Kind::kButton;
  WindowId window = 0;
  int32_t id = 0;
  std::string text;
};

struct TerminalView {
  std::vector<std::string> lines;
  // By key: lower-case letters and digits, '\r' for Enter, 0x1b for Escape, 0x03 for Ctrl-C,
  // '<' and '>' for the arrows.
  std::map<char, TerminalAction> keys;
  // A text too long for the screen, for the pager; none when everything fits.
  std::optional<std::string> long_text;
  // Which window and control the long text belongs to.
  WindowId long_window = 0;
  int32_t long_control = 0;
  // A window with input edits has a focus, moved by Tab, Up and Down: its inputs, check boxes
  // and radio buttons, in template order. Empty for the others, whose keys are all in `keys`.
  struct Stop {
    int32_t id = 0;
    bool input = false;
  };
  std::vector<Stop> stops;
  WindowId focus_window = 0;
  int32_t focus = 0;
  // The focus is an input edit: what is typed goes into it, and only Enter, Escape and Ctrl-C
  // keep their place in `keys`. `focus_text` is what it holds.
  bool typing = false;
  std::string focus_text;
};

struct TerminalProgress {
  // Bytes per second of the progress bar, measured by the host; none before it knows.
  std::optional<uint64_t> rate;
};

// Lays out what `screen` shows for a terminal of `columns` x `rows`.
[[nodiscard]] TerminalView LayOutScreen(const ModelScreen& screen, int32_t columns, int32_t rows,
                                        const TerminalProgress& progress);

// The text with every control character but line breaks and tabs replaced, CR LF and lone CRs
// made LF and tabs made spaces: texts from a server may not steer the terminal.
[[nodiscard]] std::string TerminalSafe(std::string_view text);
// Columns the text takes (East Asian wide characters take two, combining marks none).
[[nodiscard]] int32_t DisplayWidth(std::string_view text);
// The text broken into lines of at most `width` columns, at spaces where it can, anywhere
// between characters where a word is longer than a line; its own line breaks are kept.
[[nodiscard]] std::vector<std::string> WrapText(std::string_view text, int32_t width);
// "512 B", "1.5 KB", "2.7 MB".
[[nodiscard]] std::string ByteCount(uint64_t bytes);

}  // namespace window_model
