#include "platform/process.h"

#include <windows.h>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::AsHandle;

ChildProcess ChildProcess::Start(const std::string& program,
                                 const std::vector<std::string>& arguments) {
  // CreateProcessW may write into the command line, so it gets its own buffer.
  std::wstring command_line = win32::ToWide(QuoteCommandLine(program, arguments));
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  ChildProcess child;
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &info)) {
    // Nothing here waits on the main thread; its handle goes at once.
    const UniqueHandle thread = win32::OwnHandle(info.hThread);
    child.handle_ = win32::OwnHandle(info.hProcess);
    child.process_id_ = static_cast<uint32_t>(info.dwProcessId);
  }
  return child;
}

bool ChildProcess::IsStarted() const {
  return handle_.IsValid();
}

std::optional<uint32_t> ChildProcess::Wait(uint32_t timeout_ms) {
  if (exit_code_.Get() || !IsStarted())
    return exit_code_.Get();
  if (WaitForSingleObject(AsHandle(handle_), timeout_ms) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  if (GetExitCodeProcess(AsHandle(handle_), &code))
    exit_code_ = static_cast<uint32_t>(code);
  return exit_code_.Get();
}

bool ChildProcess::Terminate() {
  if (!IsStarted())
    return false;
  if (exit_code_.Get())
    return true;
  if (TerminateProcess(AsHandle(handle_), 1))
    return true;
  // Fails with access denied on a process that has just ended by itself.
  return WaitForSingleObject(AsHandle(handle_), 0) == WAIT_OBJECT_0;
}

void EndProcess(uint32_t exit_code) {
  ExitProcess(exit_code);
}

}  // namespace platform
