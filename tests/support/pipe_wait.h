#pragma once

// Waiting, in tests, for the permission manager's pipe to come up or to go.

#include <chrono>
#include <string>
#include <thread>

#include "platform/named_pipe.h"

namespace test_support {

// True once the pipe is reachable (or gone, for `reachable` false); false after 30 seconds or so.
inline bool WaitForPipeState(const std::string& pipe, bool reachable) {
  for (int i = 0; i < 300; ++i) {
    if (platform::WaitForPipe(pipe, 100) == reachable)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace test_support
