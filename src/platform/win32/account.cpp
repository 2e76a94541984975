#include "platform/win32/account.h"

#include <sddl.h>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform::win32 {

std::vector<BYTE> TokenUserSid(HANDLE token) {
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0)
    return {};
  std::vector<BYTE> information(size);
  if (!GetTokenInformation(token, TokenUser, information.data(), size, &size))
    return {};
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(information.data())->User.Sid;
  if (!IsValidSid(sid))
    return {};
  const auto* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

std::vector<BYTE> OwnUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return {};
  const UniqueHandle owned = OwnHandle(token);
  return TokenUserSid(token);
}

std::string AccountName(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid))
    return {};
  wchar_t name[256] = {};
  wchar_t domain[256] = {};
  DWORD name_size = 256;
  DWORD domain_size = 256;
  SID_NAME_USE use{};
  if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
    const std::string account = FromWide(name);
    return domain[0] == L'\0' ? account : FromWide(domain) + "\\" + account;
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text))
    return {};
  std::string result = FromWide(text);
  LocalFree(text);
  return result;
}

}  // namespace platform::win32
