/*
 * Gives the paths of the executable and the temporary folder in UTF-8, and the path separator.
 */
#include "platform/paths.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

std::string ExecutablePath() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // The returned length bounds the text; a failed call gives 0 and so an empty string.
  return win32::FromWide(std::wstring_view(buffer, length));
}

std::string TemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  return win32::FromWide(std::wstring_view(buffer, length));
}

char PreferredSeparator() {
  return '\\';
}

}  // namespace platform
