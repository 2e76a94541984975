/*
 * Encrypts and decrypts byte strings with the Windows data protection API, tied to the current
 * user's credentials. Both directions pass the input without copying it, forbid prompts, and give
 * the system's buffer to TakeOutput, which copies, wipes and frees it.
 */
#include "platform/data_protection.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <wincrypt.h>

namespace platform {

namespace {

DATA_BLOB InputBlob(std::string_view bytes) {
  DATA_BLOB blob{};
  blob.cbData = static_cast<DWORD>(bytes.size());
  // The blob borrows the view's memory, which must stay alive through the call; the cast only
  // satisfies the non-const field type.
  blob.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
  return blob;
}

// Takes the system's output buffer, which must go back with LocalFree.
std::string TakeOutput(DATA_BLOB& output) {
  std::string bytes(reinterpret_cast<const char*>(output.pbData), output.cbData);
  // Wiped before it is freed, because after decryption it holds the plain text.
  SecureZeroMemory(output.pbData, output.cbData);
  LocalFree(output.pbData);
  return bytes;
}

}  // namespace

std::optional<std::string> ProtectForUser(std::string_view plain) {
  DATA_BLOB input = InputBlob(plain);
  DATA_BLOB output{};
  if (!CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                        &output)) {
    return std::nullopt;
  }
  return TakeOutput(output);
}

std::optional<std::string> UnprotectForUser(std::string_view blob) {
  if (blob.empty())
    return std::nullopt;
  DATA_BLOB input = InputBlob(blob);
  DATA_BLOB output{};
  if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &output)) {
    return std::nullopt;
  }
  return TakeOutput(output);
}

}  // namespace platform
