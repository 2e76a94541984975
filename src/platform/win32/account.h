#pragma once

// Accounts behind tokens and owners, for the service's checks of who made or holds something.

#include <windows.h>

#include <string>
#include <vector>

namespace platform::win32 {

// The SID of the token's user (TokenUser); empty when the token cannot be asked.
[[nodiscard]] std::vector<BYTE> TokenUserSid(HANDLE token);
// The same for this process.
[[nodiscard]] std::vector<BYTE> OwnUserSid();

// "DOMAIN\name" (LookupAccountSidW), or the SID as a string ("S-1-5-...") when it has no name
// here; empty for an invalid SID.
[[nodiscard]] std::string AccountName(PSID sid);

}  // namespace platform::win32
