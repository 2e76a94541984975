#include "platform/shell_folders.h"

#include <shlobj.h>
#include <stdlib.h>
#include <windows.h>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr size_t kMaxPathCharacters = 260;

// The shell allocated the identifier list; only its allocator may free it.
void FreeItemIdList(LPITEMIDLIST list) {
  win32::ComPtr<IMalloc> allocator;
  if (SUCCEEDED(SHGetMalloc(allocator.Put())) && allocator)
    allocator->Free(list);
}

}  // namespace

std::optional<std::string> SpecialFolderPath(int32_t csidl) {
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &list)) || list == nullptr)
    return std::nullopt;
  wchar_t buffer[kMaxPathCharacters] = {};
  if (!SHGetPathFromIDListW(list, buffer))
    buffer[0] = L'\0';
  FreeItemIdList(list);
  return win32::FromWide(buffer);
}

std::optional<std::string> FullPathName(const std::string& path) {
  wchar_t buffer[kMaxPathCharacters] = {};
  if (_wfullpath(buffer, win32::ToWide(path).c_str(), kMaxPathCharacters) == nullptr)
    return std::nullopt;
  return win32::FromWide(buffer);
}

}  // namespace platform
