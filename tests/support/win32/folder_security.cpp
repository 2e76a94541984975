/*
 * Reads and sets a folder's access list as SDDL text, for example "D:(A;;FA;;;WD)" for full access
 * for everyone. Windows allocates the descriptors and the text, so both functions give them back
 * with LocalFree.
 */
#include "support/folder_security.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include "support/text.h"

namespace test_support {
namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

std::string FolderDacl(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  wchar_t* text = nullptr;
  const BOOL converted = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
  // The conversion has produced its own text by now, so the descriptor can go before the result is
  // checked, whichever way it went.
  LocalFree(descriptor);
  if (!converted)
    return {};
  // Copied first, because the next line frees the buffer that `text` points to.
  const std::wstring wide = text;
  LocalFree(text);
  return support::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

bool SetFolderDacl(const std::string& path, const std::string& dacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Wide(dacl).c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  // `acl` points into the descriptor, so the descriptor may be freed only after
  // SetNamedSecurityInfoW has used it. If the list cannot be read from the descriptor, the folder
  // is left as it was.
  const bool set =
      GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) &&
      SetNamedSecurityInfoW(Wide(path).data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, acl, nullptr) == ERROR_SUCCESS;
  LocalFree(descriptor);
  return set;
}

}  // namespace test_support
