#include "platform/process.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

ChildProcess::~ChildProcess() {
  Close();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : handle_(other.handle_), exit_code_(other.exit_code_) {
  other.handle_ = -1;
  other.exit_code_.reset();
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    exit_code_ = other.exit_code_;
    other.handle_ = -1;
    other.exit_code_.reset();
  }
  return *this;
}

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
    CloseHandle(info.hThread);
    child.handle_ = reinterpret_cast<intptr_t>(info.hProcess);
  }
  return child;
}

bool ChildProcess::IsStarted() const {
  return handle_ != -1;
}

std::optional<uint32_t> ChildProcess::Wait(uint32_t timeout_ms) {
  if (exit_code_ || !IsStarted())
    return exit_code_;
  if (WaitForSingleObject(AsHandle(handle_), timeout_ms) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  if (GetExitCodeProcess(AsHandle(handle_), &code))
    exit_code_ = static_cast<uint32_t>(code);
  return exit_code_;
}

bool ChildProcess::Terminate() {
  if (!IsStarted())
    return false;
  if (exit_code_)
    return true;
  if (TerminateProcess(AsHandle(handle_), 1))
    return true;
  // Fails with access denied on a process that has just ended by itself.
  return WaitForSingleObject(AsHandle(handle_), 0) == WAIT_OBJECT_0;
}

void ChildProcess::Close() {
  if (IsStarted())
    CloseHandle(AsHandle(handle_));
  handle_ = -1;
  exit_code_.reset();
}

}  // namespace platform
