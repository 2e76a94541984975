#pragma once

// The system's modal message box. Styles and answers are the MessageBoxW numbers on every
// target.

#include <cstdint>
#include <string>

namespace platform {

// Buttons (the low four bits of a style).
inline constexpr uint32_t kMessageBoxOk = 0x0;
inline constexpr uint32_t kMessageBoxOkCancel = 0x1;
inline constexpr uint32_t kMessageBoxAbortRetryIgnore = 0x2;
inline constexpr uint32_t kMessageBoxYesNoCancel = 0x3;
inline constexpr uint32_t kMessageBoxYesNo = 0x4;
inline constexpr uint32_t kMessageBoxRetryCancel = 0x5;
// Icons.
inline constexpr uint32_t kMessageBoxIconError = 0x10;
inline constexpr uint32_t kMessageBoxIconQuestion = 0x20;
inline constexpr uint32_t kMessageBoxIconWarning = 0x30;
inline constexpr uint32_t kMessageBoxIconInformation = 0x40;
// Which button is the default one.
inline constexpr uint32_t kMessageBoxDefaultButton2 = 0x100;
inline constexpr uint32_t kMessageBoxDefaultButton3 = 0x200;

// Answers.
inline constexpr int32_t kAnswerOk = 1;
inline constexpr int32_t kAnswerCancel = 2;
inline constexpr int32_t kAnswerAbort = 3;
inline constexpr int32_t kAnswerRetry = 4;
inline constexpr int32_t kAnswerIgnore = 5;
inline constexpr int32_t kAnswerYes = 6;
inline constexpr int32_t kAnswerNo = 7;

// The answer of a box whose default button is pressed; a default button the box does not have
// means its first one, as Windows takes it.
[[nodiscard]] int32_t DefaultMessageBoxAnswer(uint32_t style);

// Shows a modal message box over `owner` (a window handle, 0 for none) and returns the button
// pressed. Linux has no message boxes: the caption and text go to stderr and the default button
// answers.
int32_t ShowModalMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                            uint32_t style);

// Where a message goes that no box could show: a service has no desktop that anyone sees, and a
// box there would wait for ever. The caption and text go to the debugger's output on Windows
// (OutputDebugStringW) and to stderr on Linux, which the journal keeps.
void WriteUnseenMessage(const std::string& text, const std::string& caption);

// How the client shows a message box: through a host, so that a silent run shows none and a
// test can answer them.
class IMessageBoxHost {
 public:
  virtual ~IMessageBoxHost() = default;
  // Shows a modal box over `owner` (0 for none) and returns the answer.
  virtual int32_t ShowMessageBox(intptr_t owner, const std::string& text,
                                 const std::string& caption, uint32_t style) = 0;
};

// Shows nothing and answers with the default button, as nobody is there to press another.
class SilentMessageBoxHost final : public IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    return DefaultMessageBoxAnswer(style);
  }
};

// The system's message box.
class SystemMessageBoxHost final : public IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    return ShowModalMessageBox(owner, text, caption, style);
  }
};

// For a process that runs as a service: no box, the message written as WriteUnseenMessage does,
// and the default button answers.
class ServiceMessageBoxHost final : public IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    WriteUnseenMessage(text, caption);
    return DefaultMessageBoxAnswer(style);
  }
};

}  // namespace platform
