// How the terminal host fits texts to a terminal: widths of wide and combining characters,
// wrapping where a language has no spaces, texts of outside origin made harmless, and a page
// that does not fit.

#include "platform/posix/terminal_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/window_templates.h"

namespace platform {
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

}  // namespace
}  // namespace platform
