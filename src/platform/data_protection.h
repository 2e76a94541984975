#pragma once

// Per-user protection of small secrets (remembered passwords): only the same user can turn a
// protected blob back into its plain bytes, and a changed blob is refused. Windows: the data
// protection API. Linux: an authenticated secret box under a per-user key kept in a file of
// mode 0600 at $VELLORO_KEY_FILE, by default $XDG_CONFIG_HOME/velloro/secret.key or
// ~/.config/velloro/secret.key. The key file is made on the first protection; one that others
// can read or write, or that belongs to someone else, is refused.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// None when the secret cannot be protected (no usable key).
[[nodiscard]] std::optional<std::string> ProtectForUser(std::string_view plain);

// None when the blob was not protected for this user, was changed, or the key is unusable.
[[nodiscard]] std::optional<std::string> UnprotectForUser(std::string_view blob);

}  // namespace platform
