#include "platform/message_box.h"

#include <iterator>

namespace platform {

int32_t DefaultMessageBoxAnswer(uint32_t style) {
  static constexpr int32_t kButtons[][3] = {
      {kAnswerOk, 0, 0},
      {kAnswerOk, kAnswerCancel, 0},
      {kAnswerAbort, kAnswerRetry, kAnswerIgnore},
      {kAnswerYes, kAnswerNo, kAnswerCancel},
      {kAnswerYes, kAnswerNo, 0},
      {kAnswerRetry, kAnswerCancel, 0},
  };
  const uint32_t type = style & 0xFu;
  if (type >= std::size(kButtons))
    return kAnswerOk;
  const uint32_t index = (style >> 8) & 0xFu;
  if (index > 2 || kButtons[type][index] == 0)
    return kButtons[type][0];
  return kButtons[type][index];
}

}  // namespace platform
