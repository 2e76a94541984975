/*
 * Lets a Windows test under Wine run shell commands on the Linux host. LinuxPath translates paths
 * with a function that kernel32 exports only under Wine, and RunLinuxShell starts sh and polls a
 * result file for the outcome. Outside Wine no path can be translated, so RunLinuxShell returns
 * false without starting anything.
 */
#include "support/win32/linux_shell.h"

#include <windows.h>

#include <chrono>
#include <thread>

#include "support/test_files.h"
#include "support/text.h"

namespace test_support {
namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

std::string LinuxPath(const std::string& path) {
  using Convert = char*(CDECL*)(LPCWSTR);
  // Looked up at run time, since a program that imported this name directly would not load on real
  // Windows.
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr)
    return {};
  char* linux_path = convert(Wide(path).c_str());
  if (linux_path == nullptr)
    return {};
  // Wine allocates the path on the process heap, so it is copied and then released with HeapFree.
  std::string result = linux_path;
  HeapFree(GetProcessHeap(), 0, linux_path);
  return result;
}

bool RunLinuxShell(const std::string& script, const std::string& result) {
  const std::string linux_result = LinuxPath(result);
  if (linux_result.empty())
    return false;
  // An old result left at this path would be taken for this run's answer.
  DeleteFileW(Wide(result).c_str());
  // The parentheses make the outcome that of the whole script: "a || b" reports ok when either
  // command works. The script sits inside double quotes, so it has to do its own quoting with
  // single ones.
  std::wstring command = Wide("Z:\\bin\\sh -c \"(" + script + ") && echo ok >'" + linux_result +
                              "' || echo failed >'" + linux_result + "'\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &started) == FALSE) {
    return false;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string said = ReadWholeFile(result);
    // The shell creates the file before echo writes to it, so only a newline shows that the answer
    // is complete.
    if (said.find('\n') != std::string::npos) {
      DeleteFileW(Wide(result).c_str());
      return said == "ok\n";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace test_support
