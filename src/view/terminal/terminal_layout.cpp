#include "view/terminal/terminal_layout.h"

#include <algorithm>
#include <cstdio>

#include "view/window_templates.h"

namespace window_model {
namespace {

constexpr char kBold[] = "\x1b[1m";
constexpr char kPlain[] = "\x1b[0m";
constexpr int32_t kMaxWidth = 100;
constexpr int32_t kMinWidth = 20;
constexpr int32_t kMinEditLines = 3;
// A password is drawn as the same mask whatever it holds, so that neither its characters nor
// its length show.
constexpr char kPasswordMask[] = "********";
// Dialog units between two rows of controls that make a blank line.
constexpr int32_t kRowGap = 12;

struct CodePoint {
  uint32_t value = 0;
  size_t length = 1;
};

// One code point of UTF-8 at `at`; a byte that starts none reads as U+FFFD.
CodePoint Decode(std::string_view text, size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80)
    return {byte, 1};
  size_t length = 0;
  uint32_t value = 0;
  if ((byte & 0xE0) == 0xC0) {
    length = 2;
    value = byte & 0x1F;
  } else if ((byte & 0xF0) == 0xE0) {
    length = 3;
    value = byte & 0x0F;
  } else if ((byte & 0xF8) == 0xF0) {
    length = 4;
    value = byte & 0x07;
  } else {
    return {0xFFFD, 1};
  }
  if (at + length > text.size())
    return {0xFFFD, 1};
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80)
      return {0xFFFD, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

bool Within(uint32_t value, uint32_t first, uint32_t last) {
  return value >= first && value <= last;
}

int32_t CodePointWidth(uint32_t c) {
  // Combining marks (Latin, Thai, Hangul jamo that join), zero-width spaces and joiners.
  if (Within(c, 0x0300, 0x036F) || c == 0x0E31 || Within(c, 0x0E34, 0x0E3A) ||
      Within(c, 0x0E47, 0x0E4E) || Within(c, 0x1160, 0x11FF) || Within(c, 0x1AB0, 0x1AFF) ||
      Within(c, 0x1DC0, 0x1DFF) || Within(c, 0x200B, 0x200F) || Within(c, 0x20D0, 0x20FF) ||
      Within(c, 0xFE20, 0xFE2F)) {
    return 0;
  }
  if (Within(c, 0x1100, 0x115F) || Within(c, 0x2E80, 0x303E) || Within(c, 0x3041, 0x33FF) ||
      Within(c, 0x3400, 0x4DBF) || Within(c, 0x4E00, 0x9FFF) || Within(c, 0xA000, 0xA4CF) ||
      Within(c, 0xAC00, 0xD7A3) || Within(c, 0xF900, 0xFAFF) || Within(c, 0xFE30, 0xFE4F) ||
      Within(c, 0xFF00, 0xFF60) || Within(c, 0xFFE0, 0xFFE6) || Within(c, 0x20000, 0x3FFFD)) {
    return 2;
  }
  return 1;
}

// Breaks a word wider than a line between its characters, marks staying with their base.
void BreakWord(std::string_view word, int32_t width, std::vector<std::string>& lines,
               std::string& line, int32_t& used) {
  for (size_t at = 0; at < word.size();) {
    const CodePoint point = Decode(word, at);
    const int32_t columns = CodePointWidth(point.value);
    if (columns > 0 && used + columns > width && !line.empty()) {
      lines.push_back(line);
      line.clear();
      used = 0;
    }
    line.append(word.substr(at, point.length));
    used += columns;
    at += point.length;
  }
}

void WrapParagraph(std::string_view paragraph, int32_t width, std::vector<std::string>& lines) {
  std::string line;
  int32_t used = 0;
  size_t at = 0;
  while (at <= paragraph.size()) {
    size_t end = paragraph.find(' ', at);
    if (end == std::string_view::npos)
      end = paragraph.size();
    const std::string_view word = paragraph.substr(at, end - at);
    const int32_t columns = DisplayWidth(word);
    if (!word.empty()) {
      if (!line.empty() && used + 1 + columns <= width) {
        line += ' ';
        line.append(word);
        used += 1 + columns;
      } else {
        if (!line.empty()) {
          lines.push_back(line);
          line.clear();
          used = 0;
        }
        if (columns <= width) {
          line.append(word);
          used = columns;
        } else {
          BreakWord(word, width, lines, line, used);
        }
      }
    }
    at = end + 1;
  }
  lines.push_back(line);
}

// A key for a button: the first letter of its caption when that is a Latin letter without
// marks, else the usual one of its kind.
char ButtonKey(const ModelControl& button, const std::map<char, TerminalAction>& taken) {
  const size_t first = button.text.find_first_not_of("<> ");
  if (first != std::string::npos) {
    const char c = button.text[first];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      const char key = static_cast<char>(c | 0x20);
      if (taken.count(key) == 0)
        return key;
    }
  }
  char usual = 0;
  switch (button.source.id) {
    case kIdBack:
      usual = 'b';
      break;
    case kIdNext:
      usual = 'n';
      break;
    case kIdFinish:
      usual = 'f';
      break;
    case kIdOk:
      usual = 'o';
      break;
    case kIdCancel:
      usual = 'c';
      break;
    default:
      break;
  }
  return usual != 0 && taken.count(usual) == 0 ? usual : 0;
}

std::string ProgressText(const ModelControl& bar, const TerminalProgress& progress, int32_t width) {
  const uint64_t range = bar.range;
  const uint64_t position = std::min<uint64_t>(bar.position, range);
  const int32_t percent = range == 0 ? 0 : static_cast<int32_t>(position * 100 / range);
  const int32_t cells = std::max(10, std::min(50, width - 12));
  const auto filled = static_cast<int32_t>(range == 0 ? 0 : position * cells / range);
  std::string text = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(cells - filled), '-') + "] " +
                     std::to_string(percent) + "%\n" + ByteCount(position) + " of " +
                     ByteCount(range);
  if (progress.rate)
    text += ", " + ByteCount(*progress.rate) + "/s";
  return text;
}

struct Block {
  std::vector<std::string> lines;
  bool edit = false;
  int32_t control = 0;
  std::string text;  // an edit's whole text
};

class Layout {
 public:
  Layout(const ModelScreen& screen, int32_t columns, int32_t rows, const TerminalProgress& progress)
      : screen_(screen),
        width_(std::clamp(columns - 1, kMinWidth, kMaxWidth)),
        rows_(rows),
        progress_(progress) {}

  TerminalView Run() {
    if (screen_.kind == ModelScreenKind::kNothing)
      return view_;
    Title(screen_.caption);
    Line(
        std::string(static_cast<size_t>(std::min(width_, DisplayWidth(screen_.caption) + 4)), '='));
    if (screen_.kind == ModelScreenKind::kSheet && !screen_.shown) {
      Hidden();
      return view_;
    }
    if (screen_.has_header) {
      Title(screen_.header_title);
      Wrapped(screen_.header_subtitle);
    }
    Line("");
    Stops();
    Body();
    Line("");
    if (!view_.stops.empty())
      Wrapped("Tab, Up and Down move between the fields; Space ticks a box.");
    Line(std::string(static_cast<size_t>(width_), '-'));
    if (!screen_.link_label.empty()) {
      Wrapped(screen_.link_target.empty() ? screen_.link_label
                                          : screen_.link_label + ": " + screen_.link_target);
    }
    Buttons();
    const WindowId top = screen_.kind == ModelScreenKind::kDialog ? screen_.window : screen_.sheet;
    view_.keys['\x03'] = {TerminalAction::Kind::kClose, top, 0, {}};
    return view_;
  }

 private:
  void Line(std::string line) { head_.push_back(std::move(line)); }
  void Title(const std::string& text) {
    for (const std::string& line : WrapText(TerminalSafe(text), width_))
      Line(kBold + line + kPlain);
  }
  void Wrapped(const std::string& text) {
    for (std::string& line : WrapText(TerminalSafe(text), width_))
      Line(std::move(line));
  }

  void Hidden() {
    if (screen_.balloon && !screen_.balloon->text.empty())
      Wrapped(screen_.balloon->text);
    Wrapped("The update waits in the background; its window opens by itself later.");
    Line("[O] Open it now");
    view_.keys['o'] = {TerminalAction::Kind::kCommand, screen_.sheet, kIdTrayOpen, {}};
    view_.keys['\x03'] = {TerminalAction::Kind::kClose, screen_.sheet, 0, {}};
    view_.lines = head_;
  }

  // The focus order of a window that takes typing; the focus itself.
  void Stops() {
    const auto stop = [](const ModelControl& c) {
      return c.Available() && (c.source.input || c.source.kind == ControlKind::kCheckBox ||
                               c.source.kind == ControlKind::kRadioButton);
    };
    if (std::none_of(screen_.controls.begin(), screen_.controls.end(),
                     [&](const ModelControl& c) { return stop(c) && c.source.input; })) {
      return;
    }
    const ModelControl* focused = nullptr;
    for (const ModelControl& control : screen_.controls) {
      if (!stop(control))
        continue;
      view_.stops.push_back({control.source.id, control.source.input});
      if (control.source.id == screen_.focus || focused == nullptr)
        focused = &control;
    }
    view_.focus_window = screen_.window;
    view_.focus = focused->source.id;
    view_.typing = focused->source.input;
    if (view_.typing)
      view_.focus_text = focused->text;
    for (const TerminalView::Stop& entry : view_.stops) {
      if (entry.input)
        last_input_ = entry.id;
    }
  }

  [[nodiscard]] bool IsStop(int32_t id) const {
    return std::any_of(view_.stops.begin(), view_.stops.end(),
                       [&](const TerminalView::Stop& entry) { return entry.id == id; });
  }

  // The controls, row by row as the template places them.
  void Body() {
    std::vector<const ModelControl*> shown;
    for (const ModelControl& control : screen_.controls) {
      if (control.visible && !control.out_of_sight &&
          control.source.kind != ControlKind::kPushButton) {
        shown.push_back(&control);
      }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const ModelControl* a, const ModelControl* b) {
      return a->source.rect.y < b->source.rect.y;
    });
    std::vector<Block> blocks;
    size_t at = 0;
    int32_t last_bottom = -1;
    while (at < shown.size()) {
      // Controls far apart on the page are apart on the screen too.
      if (last_bottom >= 0 && shown[at]->source.rect.y - last_bottom >= kRowGap) {
        Block gap;
        gap.lines = {""};
        blocks.push_back(gap);
      }
      int32_t bottom = shown[at]->source.rect.y + shown[at]->source.rect.height;
      size_t end = at + 1;
      while (end < shown.size() && shown[end]->source.rect.y < bottom) {
        bottom = std::max(bottom, shown[end]->source.rect.y + shown[end]->source.rect.height);
        ++end;
      }
      std::vector<const ModelControl*> row(shown.begin() + static_cast<ptrdiff_t>(at),
                                           shown.begin() + static_cast<ptrdiff_t>(end));
      std::stable_sort(row.begin(), row.end(), [](const ModelControl* a, const ModelControl* b) {
        return a->source.rect.x < b->source.rect.x;
      });
      Block block = Row(row);
      if (!block.lines.empty()) {
        blocks.push_back(std::move(block));
        last_bottom = bottom;
      }
      at = end;
    }
    Fit(blocks);
  }

  Block Row(const std::vector<const ModelControl*>& row) {
    Block block;
    if (row.size() == 1 && row[0]->source.kind == ControlKind::kEdit && !row[0]->source.input) {
      block.edit = true;
      block.control = row[0]->source.id;
      block.text = TerminalSafe(row[0]->text);
      for (const std::string& line : WrapText(block.text, width_ - 4))
        block.lines.push_back("  | " + line);
      return block;
    }
    std::string text;
    for (const ModelControl* control : row) {
      const std::string part = Item(*control);
      if (part.empty())
        continue;
      if (!text.empty())
        text += row.size() > 1 ? "  " : "\n";
      text += part;
    }
    if (text.empty())
      return block;
    // A row with a stop of the focus has a margin that points at the focus.
    std::string margin;
    for (const ModelControl* control : row) {
      if (IsStop(control->source.id))
        margin = control->source.id == view_.focus ? "> " : "  ";
      if (control->source.id == view_.focus)
        break;
    }
    const bool title = row.size() == 1 && row[0]->title_font;
    const auto width = static_cast<int32_t>(width_ - margin.size());
    for (std::string& line : WrapText(text, width)) {
      block.lines.push_back(title ? kBold + line + kPlain : margin + line);
      if (!margin.empty())
        margin = "  ";
    }
    return block;
  }

  std::string Item(const ModelControl& control) {
    switch (control.source.kind) {
      case ControlKind::kCheckBox:
      case ControlKind::kRadioButton: {
        const bool box = control.source.kind == ControlKind::kCheckBox;
        const std::string mark =
            box ? (control.checked ? "[x]" : "[ ]") : (control.checked ? "(*)" : "( )");
        std::string key = "-";
        if (control.enabled && clickable_ < 9) {
          const char digit = static_cast<char>('1' + clickable_++);
          key = std::string(1, digit);
          view_.keys[digit] = {TerminalAction::Kind::kClick, screen_.window, control.source.id, {}};
        }
        return "[" + key + "] " + mark + " " + TerminalSafe(control.text);
      }
      case ControlKind::kEdit:
        return control.source.input ? Field(control) : std::string();
      case ControlKind::kProgressBar:
        return ProgressText(control, progress_, width_);
      case ControlKind::kStatic:
      case ControlKind::kIcon:
        return TerminalSafe(control.text);
      default:
        return {};
    }
  }

  // An input edit in brackets, the focused one with a cursor; a password as the mask.
  [[nodiscard]] std::string Field(const ModelControl& control) const {
    std::string shown;
    if (control.source.password)
      shown = control.text.empty() ? "" : kPasswordMask;
    else
      shown = TerminalSafe(control.text);
    if (control.source.id == view_.focus)
      shown += '_';
    return "[" + shown + "]";
  }

  // Shortens the long text box until everything fits the terminal, and offers the pager.
  void Fit(std::vector<Block>& blocks) {
    size_t total = head_.size() + 6;
    for (const Block& block : blocks)
      total += block.lines.size();
    for (Block& block : blocks) {
      if (!block.edit)
        continue;
      const size_t over = total > static_cast<size_t>(rows_) ? total - rows_ : 0;
      const size_t keep = std::max<size_t>(
          kMinEditLines, block.lines.size() > over + 1 ? block.lines.size() - over - 1 : 0);
      if (keep < block.lines.size()) {
        const size_t hidden = block.lines.size() - keep;
        block.lines.resize(keep);
        block.lines.push_back("  | ... " + std::to_string(hidden) +
                              " more lines: press L to read it all");
        view_.long_text = block.text;
        view_.long_window = screen_.window;
        view_.long_control = block.control;
        view_.keys['l'] = {TerminalAction::Kind::kPager, screen_.window, block.control, {}};
      }
    }
    for (Block& block : blocks) {
      if (block.lines.empty())
        continue;
      for (std::string& line : block.lines)
        Line(std::move(line));
    }
  }

  void Buttons() {
    std::vector<const ModelControl*> buttons;
    if (screen_.kind == ModelScreenKind::kDialog) {
      for (const ModelControl& control : screen_.controls) {
        if (control.source.kind == ControlKind::kPushButton && control.visible)
          buttons.push_back(&control);
      }
    } else {
      for (const int32_t id : {kIdBack, kIdNext, kIdFinish, kIdCancel}) {
        for (const ModelControl& button : screen_.buttons) {
          if (button.source.id == id && button.visible && !button.out_of_sight)
            buttons.push_back(&button);
        }
      }
    }
    std::string row;
    for (const ModelControl* button : buttons) {
      if (!row.empty())
        row += "   ";
      if (view_.typing) {
        row += TypingButton(*button);
        continue;
      }
      const char key = button->enabled ? ButtonKey(*button, view_.keys) : 0;
      if (key == 0) {
        row += "(" + TerminalSafe(button->text) + ")";
        continue;
      }
      row +=
          "[" + std::string(1, static_cast<char>(key - 0x20)) + "] " + TerminalSafe(button->text);
      Bind(key, *button);
    }
    if (!row.empty())
      Line(row);
    view_.lines = head_;
  }

  // While the focus takes typing, letters are text: Enter and Escape press the buttons. Enter
  // in an input that is not the last goes on to the next, as a login prompt does.
  std::string TypingButton(const ModelControl& button) {
    const TerminalAction click{TerminalAction::Kind::kClick, screen_.window, button.source.id, {}};
    if (button.enabled && button.source.default_button) {
      view_.keys['\r'] = click;
      return view_.focus == last_input_ ? "[Enter] " + TerminalSafe(button.text)
                                        : std::string("[Enter] Next field");
    }
    if (button.enabled && button.source.id == kIdCancel) {
      view_.keys['\x1b'] = {TerminalAction::Kind::kClose, screen_.window, 0, {}};
      return "[Esc] " + TerminalSafe(button.text);
    }
    return "(" + TerminalSafe(button.text) + ")";
  }

  void Bind(char key, const ModelControl& button) {
    const int32_t id = button.source.id;
    TerminalAction action =
        screen_.kind == ModelScreenKind::kDialog
            ? TerminalAction{TerminalAction::Kind::kClick, screen_.window, id, {}}
            : TerminalAction{TerminalAction::Kind::kButton, screen_.sheet, id, {}};
    view_.keys[key] = action;
    if (screen_.kind == ModelScreenKind::kDialog) {
      if (button.source.default_button)
        view_.keys['\r'] = action;
      if (id == kIdCancel)
        view_.keys['\x1b'] = {TerminalAction::Kind::kClose, screen_.window, 0, {}};
      return;
    }
    if (id == kIdNext) {
      view_.keys['\r'] = action;
      view_.keys['>'] = action;
    } else if (id == kIdFinish && view_.keys.count('\r') == 0) {
      view_.keys['\r'] = action;
    } else if (id == kIdBack) {
      view_.keys['<'] = action;
    } else if (id == kIdCancel) {
      view_.keys['\x1b'] = action;
    }
  }

  const ModelScreen& screen_;
  int32_t width_;
  int32_t rows_;
  const TerminalProgress& progress_;
  TerminalView view_;
  std::vector<std::string> head_;
  int32_t clickable_ = 0;
  int32_t last_input_ = 0;
};

}  // namespace

TerminalView LayOutScreen(const ModelScreen& screen, int32_t columns, int32_t rows,
                          const TerminalProgress& progress) {
  return Layout(screen, columns, rows, progress).Run();
}

std::string TerminalSafe(std::string_view text) {
  std::string safe;
  safe.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      safe += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else if (c == '\n') {
      safe += '\n';
    } else if (c == '\t') {
      safe += ' ';
    } else if (c < 0x20 || c == 0x7F) {
      safe += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // C1 controls (U+0080..U+009F), which some terminals obey as escapes.
      safe += '?';
      ++i;
    } else {
      safe += static_cast<char>(c);
    }
  }
  return safe;
}

int32_t DisplayWidth(std::string_view text) {
  int32_t width = 0;
  for (size_t at = 0; at < text.size();) {
    const CodePoint point = Decode(text, at);
    width += CodePointWidth(point.value);
    at += point.length;
  }
  return width;
}

std::vector<std::string> WrapText(std::string_view text, int32_t width) {
  std::vector<std::string> lines;
  width = std::max(width, 1);
  size_t at = 0;
  for (;;) {
    const size_t end = text.find('\n', at);
    WrapParagraph(
        text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), width,
        lines);
    if (end == std::string_view::npos)
      break;
    at = end + 1;
  }
  return lines;
}

std::string ByteCount(uint64_t bytes) {
  if (bytes < 1024)
    return std::to_string(bytes) + " B";
  const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

}  // namespace window_model
