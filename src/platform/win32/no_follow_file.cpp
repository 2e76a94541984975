#include "platform/no_follow_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/error_text.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr DWORD kLinkError = ERROR_CANT_ACCESS_FILE;
// Each folder of the path stays open without FILE_SHARE_DELETE until the file is open, so that
// none can be renamed away and a junction put in its place in between.
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFolderFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kFileFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

struct SplitPath {
  // "X:\", "\\server\share\", "\\?\X:\" and the like: a volume or a share, not a link.
  std::wstring root;
  // The folders and the file below it.
  std::vector<std::wstring> names;

  [[nodiscard]] std::wstring Prefix(size_t count) const {
    std::wstring path = root;
    for (size_t i = 0; i < count; ++i) {
      if (i > 0)
        path += L'\\';
      path += names[i];
    }
    return path;
  }
};

// Where `count` more names, each with the separator after it, end from `from`.
size_t AfterNames(const std::wstring& path, size_t from, int count) {
  for (int i = 0; i < count && from < path.size(); ++i) {
    const size_t separator = path.find(L'\\', from);
    from = separator == std::wstring::npos ? path.size() : separator + 1;
  }
  return from;
}

size_t RootLength(const std::wstring& path) {
  const auto starts = [&](const wchar_t* prefix) { return path.rfind(prefix, 0) == 0; };
  const auto drive_at = [&](size_t i) { return path.size() > i + 1 && path[i + 1] == L':'; };
  if (starts(L"\\\\?\\UNC\\"))
    return AfterNames(path, 8, 2);
  if (starts(L"\\\\?\\") || starts(L"\\\\.\\"))
    return drive_at(4) ? std::min(path.size(), size_t{7}) : AfterNames(path, 4, 1);
  if (starts(L"\\\\"))
    return AfterNames(path, 2, 2);
  return drive_at(0) ? std::min(path.size(), size_t{3}) : 0;
}

// The full path (GetFullPathNameW takes out "." and "..", as CreateFileW would) in its parts.
std::optional<SplitPath> Split(const std::string& utf8_path) {
  const std::wstring given = win32::ToWide(utf8_path);
  const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return std::nullopt;
  std::wstring path(size, L'\0');
  const DWORD length = GetFullPathNameW(given.c_str(), size, path.data(), nullptr);
  if (length == 0 || length >= size)
    return std::nullopt;
  path.resize(length);
  SplitPath split;
  const size_t root = RootLength(path);
  split.root = path.substr(0, root);
  size_t start = root;
  while (start < path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos)
      end = path.size();
    if (end > start)
      split.names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return split;
}

NoFollowFileOpening Refusal(DWORD error, std::string reason) {
  NoFollowFileOpening opening;
  opening.error = error;
  opening.reason = std::move(reason);
  return opening;
}

NoFollowFileOpening SystemRefusal(const std::wstring& path) {
  const DWORD error = GetLastError();
  return Refusal(error, win32::FromWide(path) + ": " +
                            SystemErrorMessage(error).value_or("error " + std::to_string(error)));
}

// Where the handle's object is, as the system resolved it ("\\?\C:\..."); empty on failure.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), MAX_PATH, 0);
  if (length >= MAX_PATH) {
    path.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(handle, path.data(), length, 0);
  }
  if (length == 0 || length >= path.size())
    return {};
  path.resize(length);
  return path;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The root, or one component opened below the one before, with what makes it acceptable.
struct Component {
  UniqueHandle handle;
  DWORD attributes = 0;
  std::wstring final_path;
};

// Opens `path`, one name below `parent_final` (empty for the root), and refuses a reparse
// point. The final path catches a link that the system followed without saying so (Wine shows
// a Unix symbolic link so).
std::optional<NoFollowFileOpening> OpenComponent(const std::wstring& path,
                                                 const std::wstring& parent_final,
                                                 const std::wstring& name, DWORD access,
                                                 DWORD share, DWORD disposition, DWORD flags,
                                                 Component& component) {
  component.handle = win32::OwnHandle(
      CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr));
  if (!component.handle.IsValid())
    return SystemRefusal(path);
  BY_HANDLE_FILE_INFORMATION information{};
  component.final_path = FinalPath(win32::AsHandle(component.handle));
  if (!GetFileInformationByHandle(win32::AsHandle(component.handle), &information) ||
      component.final_path.empty()) {
    return SystemRefusal(path);
  }
  component.attributes = information.dwFileAttributes;
  const std::wstring expected =
      parent_final.empty() ? component.final_path
                           : parent_final + (parent_final.back() == L'\\' ? L"" : L"\\") + name;
  if ((component.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      !SameName(component.final_path, expected)) {
    return Refusal(kLinkError, win32::FromWide(path) + " is a link (a reparse point)");
  }
  return std::nullopt;
}

std::optional<NoFollowFileOpening> OpenRoot(const SplitPath& split, Component& root) {
  return OpenComponent(split.root, L"", L"", FILE_READ_ATTRIBUTES, kAnyShare, OPEN_EXISTING,
                       kFolderFlags, root);
}

bool IsPlainFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  return GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         GetFileType(handle) == FILE_TYPE_DISK;
}

NoFollowFileOpening OpenLinkFree(const std::string& path, DWORD access, DWORD share,
                                 DWORD disposition) {
  const std::optional<SplitPath> split = Split(path);
  if (!split)
    return Refusal(ERROR_INVALID_NAME, path + " is not a valid path");
  if (split->names.empty())
    return Refusal(ERROR_BAD_FILE_TYPE, path + " is not a regular file");
  // Every folder stays open until the file is.
  std::vector<Component> held(1);
  if (std::optional<NoFollowFileOpening> refusal = OpenRoot(*split, held.back()))
    return std::move(*refusal);
  for (size_t i = 0; i < split->names.size(); ++i) {
    const bool last = i + 1 == split->names.size();
    const std::wstring component_path = split->Prefix(i + 1);
    const std::wstring parent_final = held.back().final_path;
    Component& component = held.emplace_back();
    std::optional<NoFollowFileOpening> refusal =
        last ? OpenComponent(component_path, parent_final, split->names[i], access, share,
                             disposition, kFileFlags, component)
             : OpenComponent(component_path, parent_final, split->names[i], FILE_READ_ATTRIBUTES,
                             kFolderShare, OPEN_EXISTING, kFolderFlags, component);
    if (refusal)
      return std::move(*refusal);
    if (!last && (component.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return Refusal(ERROR_DIRECTORY, win32::FromWide(component_path) + " is not a folder");
  }
  // A device name such as CON or NUL opens a device in any folder.
  if (!IsPlainFile(win32::AsHandle(held.back().handle)))
    return Refusal(ERROR_BAD_FILE_TYPE, path + " is not a regular file");
  NoFollowFileOpening opening;
  opening.file = NoFollowFile(std::move(held.back().handle));
  return opening;
}

}  // namespace

NoFollowFileOpening NoFollowFile::OpenForReading(const std::string& path) {
  return OpenLinkFree(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

NoFollowFileOpening NoFollowFile::CreateNew(const std::string& path) {
  return OpenLinkFree(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
}

std::optional<size_t> NoFollowFile::Read(void* buffer, size_t count) {
  DWORD read = 0;
  const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count, MAXDWORD));
  if (!IsOpen() || !ReadFile(win32::AsHandle(handle_), buffer, chunk, &read, nullptr))
    return std::nullopt;
  return read;
}

bool NoFollowFile::WritePastCache() {
  // FILE_FLAG_NO_BUFFERING is chosen at the opening and allows no last piece of odd size.
  return false;
}

bool NoFollowFile::Write(const void* data, size_t count) {
  if (!IsOpen())
    return false;
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(count, MAXDWORD));
    if (!WriteFile(win32::AsHandle(handle_), bytes, chunk, &written, nullptr) || written == 0)
      return false;
    bytes += written;
    count -= written;
  }
  return true;
}

std::optional<uint64_t> NoFollowFile::Size() const {
  LARGE_INTEGER size{};
  if (!IsOpen() || !GetFileSizeEx(win32::AsHandle(handle_), &size))
    return std::nullopt;
  return static_cast<uint64_t>(size.QuadPart);
}

bool NoFollowFile::IsRegularFile() const {
  return IsOpen() && IsPlainFile(win32::AsHandle(handle_));
}

std::optional<uint32_t> NoFollowFile::OwnerUser() const {
  return std::nullopt;
}

bool PathHasLink(const std::string& path) {
  const std::optional<SplitPath> split = Split(path);
  if (!split)
    return true;
  Component parent;
  if (OpenRoot(*split, parent))
    return true;
  for (size_t i = 0; i < split->names.size(); ++i) {
    Component component;
    if (const std::optional<NoFollowFileOpening> refusal = OpenComponent(
            split->Prefix(i + 1), parent.final_path, split->names[i], FILE_READ_ATTRIBUTES,
            kAnyShare, OPEN_EXISTING, kFolderFlags, component)) {
      // Missing from here on: nothing further exists to be a link.
      return component.handle.IsValid() ||
             (refusal->error != ERROR_FILE_NOT_FOUND && refusal->error != ERROR_PATH_NOT_FOUND);
    }
    if ((component.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return false;
    parent = std::move(component);
  }
  return false;
}

}  // namespace platform
