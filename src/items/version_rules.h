#pragma once

// File versions: the version text of a file's version information, and the comparison of
// version texts such as "1.2" and "1.2.0.3".

#include <cstdint>
#include <string>
#include <string_view>

namespace items {

// CompareVersions results besides 1, 0 and -1.
inline constexpr int32_t kFirstVersionInvalid = -21;
inline constexpr int32_t kSecondVersionInvalid = -22;

// "%d.%d.%d.%d" of the file version's four 16-bit parts, or "%d.%d" of the first two when the
// last two are zero; empty when the file has no version information or its version is 0.0.0.0.
[[nodiscard]] std::string GetFileVersionString(const std::string& path);

// 1 when `a` is newer than `b`, -1 when older, 0 when equal; kFirstVersionInvalid when `a` is
// not a version text, else kSecondVersionInvalid when `b` is not. A version text is one to four
// numbers of decimal digits separated by "." (empty parts are skipped, so "1..2" is "1.2");
// missing trailing numbers count as 0, and a number beyond the 32-bit range counts as the
// largest 32-bit value.
[[nodiscard]] int32_t CompareVersions(std::string_view a, std::string_view b);

}  // namespace items
