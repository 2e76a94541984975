#pragma once

// The translated tables of the string table, one function per language the client carries
// besides English. Each holds every identifier of the English table.

#include <span>

#include "session/string_table.h"

namespace session {

[[nodiscard]] std::span<const StringEntry> DanishStrings();
[[nodiscard]] std::span<const StringEntry> GermanStrings();
[[nodiscard]] std::span<const StringEntry> FrenchStrings();
[[nodiscard]] std::span<const StringEntry> HungarianStrings();
[[nodiscard]] std::span<const StringEntry> ItalianStrings();
[[nodiscard]] std::span<const StringEntry> KoreanStrings();
[[nodiscard]] std::span<const StringEntry> DutchStrings();
[[nodiscard]] std::span<const StringEntry> PolishStrings();
[[nodiscard]] std::span<const StringEntry> ThaiStrings();
[[nodiscard]] std::span<const StringEntry> TurkishStrings();
[[nodiscard]] std::span<const StringEntry> VietnameseStrings();
[[nodiscard]] std::span<const StringEntry> ChineseSimplifiedStrings();
[[nodiscard]] std::span<const StringEntry> SpanishStrings();

}  // namespace session
