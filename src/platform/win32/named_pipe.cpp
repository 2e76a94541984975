#include "platform/named_pipe.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

bool WaitForPipe(const std::string& pipe_name, uint32_t timeout_ms) {
  return WaitNamedPipeW(win32::ToWide(pipe_name).c_str(), timeout_ms) != FALSE;
}

}  // namespace platform
