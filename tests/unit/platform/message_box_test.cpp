// What a box answers when nobody is there to press anything but its default button.

#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "platform/message_box.h"

namespace platform {
namespace {

// The button set and the default position are separate parts of the style, and icon flags do not
// change the answer. A position past the last button falls back to the first: an OK box with the
// second button as default still answers OK.
TEST(DefaultMessageBoxAnswerTest, IsTheDefaultButtonOrElseTheFirst) {
  struct Case {
    uint32_t style;
    int32_t answer;
  };
  const Case cases[] = {
      {kMessageBoxOk | kMessageBoxIconError, kAnswerOk},
      {kMessageBoxOkCancel, kAnswerOk},
      {kMessageBoxOkCancel | kMessageBoxDefaultButton2, kAnswerCancel},
      {kMessageBoxYesNo | kMessageBoxIconQuestion, kAnswerYes},
      {kMessageBoxYesNo | kMessageBoxDefaultButton2, kAnswerNo},
      {kMessageBoxYesNo | kMessageBoxDefaultButton3, kAnswerYes},  // no third button
      {kMessageBoxYesNoCancel | kMessageBoxDefaultButton3, kAnswerCancel},
      {kMessageBoxAbortRetryIgnore | kMessageBoxDefaultButton2, kAnswerRetry},
      {kMessageBoxRetryCancel, kAnswerRetry},
      {kMessageBoxOk | kMessageBoxDefaultButton2, kAnswerOk},
  };
  // The silent host must give the same answer as the plain function for each style, so the two
  // cannot drift apart.
  platform::SilentMessageBoxHost silent;
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultMessageBoxAnswer(c.style), c.answer) << std::hex << c.style;
    EXPECT_EQ(silent.ShowMessageBox(0, "text", "caption", c.style), c.answer);
  }
}

}  // namespace
}  // namespace platform
