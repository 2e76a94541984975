#pragma once

// The text form in which a record is embedded in a client.

#include <string>

#include "config/client_configuration.h"

namespace config {

inline constexpr size_t kRecordTextLineLength = 76;

// Base64 of the record in lines of 76 characters, each ended by CR LF (the last one too).
// Without the zero byte that ends the text where it is stored.
[[nodiscard]] std::string EncodeRecordText(const ClientConfiguration& record);

}  // namespace config
