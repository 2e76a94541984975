#pragma once

// A message box host that shows nothing, records every box and answers OK.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/message_box.h"

namespace transport {

struct ShownMessageBox {
  intptr_t owner;
  std::string text;
  std::string caption;
  uint32_t style;
};

class RecordingMessageBoxes final : public ui::IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    shown.push_back({owner, text, caption, style});
    return platform::kAnswerOk;
  }
  std::vector<ShownMessageBox> shown;
};

}  // namespace transport
