#include "platform/service_state_folder.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/error_text.h"
#include "platform/win32/account.h"
#include "platform/win32/handle.h"
#include "platform/win32/security_descriptor.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// Protected, so that nothing the parent grants reaches in; what is made inside gets the same.
constexpr wchar_t kFolderSecurity[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
constexpr DWORD kFolderAccess = READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES;

std::string ErrorText(const std::string& path, DWORD error) {
  return path + ": " + SystemErrorMessage(error).value_or("error " + std::to_string(error));
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
  std::replace(path.begin(), path.end(), L'/', L'\\');
  while (path.size() > 3 && path.back() == L'\\')
    path.pop_back();
  return path;
}

// The parents that are missing, with the security they inherit; whether each could be made
// shows when the folder is made in the last.
void MakeParents(const std::wstring& path) {
  // Past "X:\" or "\\server\share\": those are never made.
  size_t from = path.rfind(L"\\\\", 0) == 0 ? path.find(L'\\', path.find(L'\\', 2) + 1) : 3;
  while (from != std::wstring::npos && from < path.size()) {
    const size_t separator = path.find(L'\\', from + 1);
    if (separator == std::wstring::npos)
      break;
    (void)CreateDirectoryW(path.substr(0, separator).c_str(), nullptr);
    from = separator;
  }
}

bool IsSid(PSID sid, WELL_KNOWN_SID_TYPE type) {
  BYTE buffer[SECURITY_MAX_SID_SIZE] = {};
  DWORD size = sizeof(buffer);
  return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// An owner may always change the DACL again, so a folder someone else made stays theirs
// whatever DACL it is given.
std::string CheckOwner(HANDLE folder, const std::string& path) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                      nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS)
    return ErrorText(path, error);
  std::vector<BYTE> own = win32::OwnUserSid();
  const bool trusted = owner != nullptr && (IsSid(owner, WinLocalSystemSid) ||
                                            IsSid(owner, WinBuiltinAdministratorsSid) ||
                                            (!own.empty() && EqualSid(owner, own.data())));
  const std::string name = win32::AccountName(owner);
  LocalFree(descriptor);
  return trusted ? std::string() : path + " belongs to another account (" + name + ")";
}

std::string SetFolderSecurity(HANDLE folder, const std::string& path) {
  win32::SecurityDescriptor security(kFolderSecurity);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!security.IsValid() || !GetSecurityDescriptorDacl(security.Attributes()->lpSecurityDescriptor,
                                                        &present, &dacl, &defaulted)) {
    return ErrorText(path, GetLastError());
  }
  const DWORD error = SetSecurityInfo(
      folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, dacl, nullptr);
  return error == ERROR_SUCCESS ? std::string() : ErrorText(path, error);
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') || path.rfind(L"\\\\", 0) == 0;
}

std::string MakeFolder(const std::wstring& wide_path, const std::string& path) {
  if (!IsAbsolute(wide_path))
    return path + " is not an absolute path";
  MakeParents(wide_path);
  win32::SecurityDescriptor security(kFolderSecurity);
  if (!security.IsValid())
    return ErrorText(path, GetLastError());
  if (!CreateDirectoryW(wide_path.c_str(), security.Attributes()) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return ErrorText(path, GetLastError());
  }
  // The folder itself, not what a junction or link there would lead to.
  const UniqueHandle folder = win32::OwnHandle(CreateFileW(
      wide_path.c_str(), kFolderAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder.IsValid())
    return ErrorText(path, GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(win32::AsHandle(folder), &information))
    return ErrorText(path, GetLastError());
  // The path's own attributes too: Wine opens the target of a Unix symbolic link and shows the
  // link only there.
  const DWORD path_attributes = GetFileAttributesW(wide_path.c_str());
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      (path_attributes != INVALID_FILE_ATTRIBUTES &&
       (path_attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
    return path + " is a reparse point (a junction or a link)";
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return path + " is not a folder";
  if (std::string refusal = CheckOwner(win32::AsHandle(folder), path); !refusal.empty())
    return refusal;
  return SetFolderSecurity(win32::AsHandle(folder), path);
}

}  // namespace

ServiceStateFolder MakeServiceStateFolder(const std::string& path) {
  const std::wstring wide_path = WithoutTrailingSeparators(win32::ToWide(path));
  ServiceStateFolder folder;
  folder.path = win32::FromWide(wide_path);
  folder.refusal = MakeFolder(wide_path, folder.path);
  return folder;
}

std::string DefaultServiceStateRoot() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return {};
  return win32::FromWide(folder) + "\\Velloro";
}

}  // namespace platform
