#pragma once

// The raw texts of the configuration record and the release key carried by the running
// executable. Windows: the resources of type "BINARY", ids 99 and 100. Linux: the two slots
// linked into the executable (platform/record_slot.h), which the vendor tool rewrites in place.

#include <optional>
#include <string>

namespace platform {

// The resource's bytes (at most up to and without the first zero byte); none when the
// executable carries no record resource.
[[nodiscard]] std::optional<std::string> ReadEmbeddedRecordText();

// The text of the release key slot (Windows: the resource "BINARY" 100), read the same way:
// empty for a client built with the slot and given no key; none when the executable has no
// slot.
[[nodiscard]] std::optional<std::string> ReadEmbeddedKeyText();

}  // namespace platform
