#pragma once

// The raw text of the configuration record carried by the running executable. Windows: the
// resource of type "BINARY", id 99. Linux: the record slot linked into the executable
// (platform/record_slot.h), which the vendor tool rewrites in place.

#include <optional>
#include <string>

namespace platform {

// The resource's bytes (at most up to and without the first zero byte); none when the
// executable carries no record resource.
[[nodiscard]] std::optional<std::string> ReadEmbeddedRecordText();

}  // namespace platform
