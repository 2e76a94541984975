// How the terminal host fits texts to a terminal: widths of wide and combining characters,
// wrapping where a language has no spaces, texts of outside origin made harmless, a page
// that does not fit, and a dialog the user types into (the credentials dialog): its password
// never shown, and the keys that move between its fields.

#include "view/terminal/terminal_layout.h"
#include "view/terminal/terminal_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "view/window_templates.h"

namespace window_model {
namespace {

using testing::ElementsAre;

TEST(TerminalLayoutTest, WidthsOfWideAndCombiningCharacters) {
  EXPECT_EQ(DisplayWidth("Next >"), 6);
  EXPECT_EQ(DisplayWidth("다음"), 4);  // Hangul syllables are wide
  EXPECT_EQ(DisplayWidth("下一步"), 6);
  EXPECT_EQ(DisplayWidth("ที่"), 1);          // a Thai consonant with two marks
  EXPECT_EQ(DisplayWidth("e\xCC\x81"), 1);  // e and a combining acute
  EXPECT_EQ(DisplayWidth("\xFF"
                         "a"),
            2);  // a stray byte counts as one
}

TEST(TerminalLayoutTest, WrapsAtSpacesElseBetweenCharacters) {
  EXPECT_THAT(WrapText("one two three four", 9), ElementsAre("one two", "three", "four"));
  EXPECT_THAT(WrapText("a\n\nb", 9), ElementsAre("a", "", "b"));
  EXPECT_THAT(WrapText("abcdefghij", 4), ElementsAre("abcd", "efgh", "ij"));
  // No spaces: Chinese breaks between its characters, each two columns wide.
  EXPECT_THAT(WrapText("正在下载文件", 5), ElementsAre("正在", "下载", "文件"));
  // A Thai base keeps its marks.
  EXPECT_THAT(WrapText("กี่กี่", 1), ElementsAre("กี่", "กี่"));
}

TEST(TerminalLayoutTest, ControlCharactersOfOutsideTextsAreShownNotObeyed) {
  EXPECT_EQ(TerminalSafe("a\r\nb\rc\td"), "a\nb\nc d");
  EXPECT_EQ(TerminalSafe("\x1b]0;title\x07"), "?]0;title?");
  EXPECT_EQ(TerminalSafe("\xC2\x9B"
                         "2J"),
            "?2J");  // C1 CSI
  EXPECT_EQ(TerminalSafe("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(TerminalLayoutTest, ByteCounts) {
  EXPECT_EQ(ByteCount(512), "512 B");
  EXPECT_EQ(ByteCount(1536), "1.5 KB");
  EXPECT_EQ(ByteCount(300000), "293 KB");
  EXPECT_EQ(ByteCount(2831155), "2.7 MB");
}

// A licence page whose text is far longer than the terminal: the box is cut to fit, the pager
// offered, and the keys are those of what can be pressed.
TEST(TerminalLayoutTest, ALongTextIsCutToFitAndOfferedToThePager) {
  ModelScreen screen;
  screen.kind = ModelScreenKind::kSheet;
  screen.shown = true;
  screen.sheet = 7;
  screen.window = 8;
  screen.caption = "Sample";
  const WindowTemplate* licence = FindWindowTemplate(kTemplateLicense);
  ASSERT_NE(licence, nullptr);
  for (const ControlTemplate& source : licence->controls) {
    ModelControl control;
    control.source = source;
    control.text = std::string(source.text);
    screen.controls.push_back(control);
  }
  std::string terms;
  for (int line = 0; line < 100; ++line)
    terms += "Term " + std::to_string(line) + "\r\n";
  screen.controls[1].text = terms;
  screen.controls[3].checked = true;  // NO
  for (const auto& [id, caption, enabled] :
       {std::tuple{kIdBack, "< Back", false}, std::tuple{kIdNext, "Next >", false},
        std::tuple{kIdCancel, "Cancel", true}}) {
    ModelControl button;
    button.source.id = id;
    button.source.kind = ControlKind::kPushButton;
    button.text = caption;
    button.enabled = enabled;
    screen.buttons.push_back(button);
  }
  const TerminalView view = LayOutScreen(screen, 80, 24, {});
  EXPECT_LE(view.lines.size(), 24u);
  ASSERT_TRUE(view.long_text.has_value());
  EXPECT_EQ(view.long_control, kIdLicenseText);
  EXPECT_EQ(view.keys.count('l'), 1u);
  EXPECT_EQ(view.keys.at('1').id, kIdLicenseYes);
  EXPECT_EQ(view.keys.at('2').id, kIdLicenseNo);
  EXPECT_EQ(view.keys.at('c').id, kIdCancel);
  EXPECT_EQ(view.keys.count('n'), 0u) << "Next is disabled";
  EXPECT_EQ(view.lines.back(), "(< Back)   (Next >)   [C] Cancel");
}

// The credentials dialog as the model holds it, with these texts and this focus.
ModelScreen CredentialsScreen(const std::string& user, const std::string& password, int32_t focus) {
  ModelScreen screen;
  screen.kind = ModelScreenKind::kDialog;
  screen.shown = true;
  screen.sheet = 7;
  screen.window = 9;
  screen.caption = "Website username/password";
  screen.focus = focus;
  const WindowTemplate* dialog = FindWindowTemplate(kTemplateCredentials);
  for (const ControlTemplate& source : dialog->controls) {
    ModelControl control;
    control.source = source;
    control.text = std::string(source.text);
    if (source.id == kIdCredentialsUser)
      control.text = user;
    else if (source.id == kIdCredentialsPassword)
      control.text = password;
    screen.controls.push_back(control);
  }
  return screen;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

TEST(TerminalLayoutTest, APasswordShowsNeitherItsCharactersNorItsLength) {
  const TerminalView short_one =
      LayOutScreen(CredentialsScreen("alice", "s3cret", kIdCredentialsUser), 80, 24, {});
  const TerminalView long_one = LayOutScreen(
      CredentialsScreen("alice", "a much longer passphrase", kIdCredentialsUser), 80, 24, {});
  EXPECT_EQ(short_one.lines, long_one.lines);
  const std::string screen = Joined(short_one.lines);
  EXPECT_THAT(screen, testing::Not(testing::HasSubstr("s3cret")));
  EXPECT_THAT(screen, testing::HasSubstr("> Username: [alice_]"));
  EXPECT_THAT(screen, testing::HasSubstr("  Password: [********]"));
  EXPECT_THAT(screen, testing::HasSubstr("  [1] [ ] Remember credentials"));
  EXPECT_EQ(short_one.lines.back(), "[Enter] Next field   [Esc] Cancel");
  // An empty one shows empty; the focused one has the cursor, still no characters.
  const TerminalView focused =
      LayOutScreen(CredentialsScreen("alice", "s3cret", kIdCredentialsPassword), 80, 24, {});
  EXPECT_THAT(Joined(focused.lines), testing::HasSubstr("> Password: [********_]"));
  EXPECT_EQ(focused.lines.back(), "[Enter] OK   [Esc] Cancel");
  const TerminalView empty =
      LayOutScreen(CredentialsScreen("", "", kIdCredentialsPassword), 80, 24, {});
  EXPECT_THAT(Joined(empty.lines), testing::HasSubstr("> Password: [_]"));
}

TEST(TerminalLayoutTest, KeysTypeIntoTheFocusedFieldAndMoveBetweenFields) {
  using Kind = TerminalAction::Kind;
  const struct {
    const char* name;
    int32_t focus;
    std::string bytes;
    Kind kind;
    int32_t id;
    std::string text;  // of a kType
  } cases[] = {
      {"a letter is typed", kIdCredentialsUser, "B", Kind::kType, kIdCredentialsUser, "alB"},
      {"a button's letter too", kIdCredentialsUser, "o", Kind::kType, kIdCredentialsUser, "alo"},
      {"a digit too", kIdCredentialsPassword, "1", Kind::kType, kIdCredentialsPassword, "pw1"},
      {"a character of two bytes", kIdCredentialsUser, "\xC3\xA9", Kind::kType, kIdCredentialsUser,
       "al\xC3\xA9"},
      {"Backspace", kIdCredentialsUser, "\x7f", Kind::kType, kIdCredentialsUser, "a"},
      {"Ctrl-U", kIdCredentialsPassword, "\x15", Kind::kType, kIdCredentialsPassword, ""},
      {"Tab", kIdCredentialsUser, "\t", Kind::kFocus, kIdCredentialsPassword, ""},
      {"Down", kIdCredentialsPassword, "\x1b[B", Kind::kFocus, kIdCredentialsRemember, ""},
      {"Up", kIdCredentialsPassword, "\x1b[A", Kind::kFocus, kIdCredentialsUser, ""},
      {"Shift-Tab goes round", kIdCredentialsUser, "\x1b[Z", Kind::kFocus, kIdCredentialsRemember,
       ""},
      {"Tab goes round", kIdCredentialsRemember, "\t", Kind::kFocus, kIdCredentialsUser, ""},
      {"Enter in the user name", kIdCredentialsUser, "\r", Kind::kFocus, kIdCredentialsPassword,
       ""},
      {"Enter in the password", kIdCredentialsPassword, "\r", Kind::kClick, kIdOk, ""},
      {"Escape in a field", kIdCredentialsUser, "\x1b", Kind::kClose, 0, ""},
      {"Space on the box", kIdCredentialsRemember, " ", Kind::kClick, kIdCredentialsRemember, ""},
      {"its digit", kIdCredentialsRemember, "1", Kind::kClick, kIdCredentialsRemember, ""},
      {"O off the fields", kIdCredentialsRemember, "O", Kind::kClick, kIdOk, ""},
      {"C off the fields", kIdCredentialsRemember, "c", Kind::kClick, kIdCancel, ""},
      {"Enter off the fields", kIdCredentialsRemember, "\r", Kind::kClick, kIdOk, ""},
  };
  for (const auto& c : cases) {
    const TerminalView view = LayOutScreen(CredentialsScreen("al", "pw", c.focus), 80, 24, {});
    const std::vector<TerminalKey> keys = DecodeKeys(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.name;
    const std::optional<TerminalAction> action = KeyAction(view, keys[0]);
    ASSERT_TRUE(action.has_value()) << c.name;
    EXPECT_EQ(action->kind, c.kind) << c.name;
    EXPECT_EQ(action->window, 9) << c.name;
    if (c.kind != Kind::kClose) {
      EXPECT_EQ(action->id, c.id) << c.name;
    }
    if (c.kind == Kind::kType) {
      EXPECT_EQ(action->text, c.text) << c.name;
    }
  }
  // Arrows left and right, Next and Back of a wizard, do nothing in a field.
  const TerminalView typing =
      LayOutScreen(CredentialsScreen("al", "pw", kIdCredentialsUser), 80, 24, {});
  EXPECT_FALSE(KeyAction(typing, DecodeKeys("\x1b[C")[0]).has_value());
}

}  // namespace
}  // namespace window_model
