#pragma once

#include <cstdint>
#include <string>

namespace clientlog {

// The system's message for an error code without its trailing line break, or, where the system
// has none, "Unknown system error code %08x (%d)": the code in eight lower-case hexadecimal
// digits and its low 16 bits as a decimal from 0 to 65535.
[[nodiscard]] std::string SystemErrorText(uint32_t code);

}  // namespace clientlog
