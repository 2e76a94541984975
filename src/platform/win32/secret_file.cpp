#include "platform/secret_file.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <memory>

#include "platform/unique_handle.h"
#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

// "D:P(A;;FA;;;SID)" for the user of this process: full access for that user only, nothing
// inherited from the folder.
std::unique_ptr<void, LocalFreeDeleter> OwnerOnlyDescriptor() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    return nullptr;
  const UniqueHandle owned_token = win32::OwnHandle(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  auto user = std::make_unique<unsigned char[]>(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.get(), size, &size))
    return nullptr;
  wchar_t* sid_text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid, &sid_text))
    return nullptr;
  const std::wstring sddl = std::wstring(L"D:P(A;;FA;;;") + sid_text + L")";
  LocalFree(sid_text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return nullptr;
  }
  return std::unique_ptr<void, LocalFreeDeleter>(descriptor);
}

}  // namespace

SecretFileResult WriteNewSecretFile(const std::string& path, std::string_view bytes) {
  const std::unique_ptr<void, LocalFreeDeleter> descriptor = OwnerOnlyDescriptor();
  if (!descriptor)
    return SecretFileResult::kFailed;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  const std::wstring wide = win32::ToWide(path);
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? SecretFileResult::kExists
                                                                       : SecretFileResult::kFailed;
  }
  bool written = true;
  {
    const UniqueHandle owned = win32::OwnHandle(file);
    size_t done = 0;
    while (written && done < bytes.size()) {
      DWORD count = 0;
      const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
      written = WriteFile(file, bytes.data() + done, wanted, &count, nullptr) && count > 0;
      done += count;
    }
    written = written && FlushFileBuffers(file);
  }
  if (written)
    return SecretFileResult::kWritten;
  const DWORD error = GetLastError();
  DeleteFileW(wide.c_str());
  SetLastError(error);
  return SecretFileResult::kFailed;
}

bool SecretFileIsExposed(const std::string&) {
  return false;
}

}  // namespace platform
