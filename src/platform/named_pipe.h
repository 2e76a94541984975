#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Whether a server listens on the pipe within the time-out (WaitNamedPipeW). The pipe name is
// the Windows form, "\\.\pipe\NAME"; Linux looks for the socket NAME in the runtime folder
// (named_mutex.h).
[[nodiscard]] bool WaitForPipe(const std::string& pipe_name, uint32_t timeout_ms);

}  // namespace platform
