#include "support/background_program.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/file_system.h"
#include "platform/process.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace test_support {
namespace {

// Arguments here are paths and plain names; quoting suffices for both shells.
std::string Quoted(const std::string& text) {
  return IsWindows() ? "\"" + text + "\"" : "'" + text + "'";
}

constexpr uint32_t kProcessTimeoutMs = 60000;
constexpr int kStartRetries = 2;
constexpr int kStartRetryWaitMs = 500;

}  // namespace

uint32_t RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  platform::ChildProcess process = platform::ChildProcess::Start(program, arguments);
  // Under Wine on a loaded machine a start has been seen to fail at once, now and then; what is
  // tested is the program, so a failed start is tried again, and said.
  for (int retry = 1; !process.IsStarted() && retry <= kStartRetries; ++retry) {
    std::fprintf(stderr, "note: %s did not start (error %u); trying again\n", program.c_str(),
                 platform::LastErrorCode());
    std::this_thread::sleep_for(std::chrono::milliseconds(kStartRetryWaitMs));
    process = platform::ChildProcess::Start(program, arguments);
  }
  if (!process.IsStarted())
    return 0xFFFFFFFFu;
  const std::optional<uint32_t> exit_code = process.Wait(kProcessTimeoutMs);
  if (!exit_code)
    process.Terminate();
  return exit_code.value_or(0xFFFFFFFEu);
}

bool StartInBackground(const std::string& program_name, const std::vector<std::string>& arguments) {
  const std::string program = ProgramPath(TestProgramsFolder(), program_name);
  std::string command = IsWindows() ? "start /b \"\" " + Quoted(program) : Quoted(program);
  for (const std::string& argument : arguments)
    command += " " + Quoted(argument);
  if (!IsWindows())
    command += " >/dev/null 2>&1 &";
  return std::system(command.c_str()) == 0;
}

std::string WaitForFile(const std::string& path, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::error_code error;
  // The helpers always write something; an empty read means the file is not there yet or is
  // still held by the writer (Wine can show a renamed file a moment before it can be opened).
  while (true) {
    if (std::filesystem::exists(std::filesystem::u8path(path), error)) {
      std::string content = ReadWholeFile(path);
      if (!content.empty())
        return content;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace test_support
