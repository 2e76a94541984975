#include "items/version_rules.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "platform/file_version.h"

namespace items {
namespace {

using VersionSlots = std::array<int32_t, 4>;

// Digits only; values past the 32-bit range saturate, as the C library's conversion does.
int32_t ToNumber(std::string_view digits) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (const char c : digits)
    value = std::min(kMax, value * 10 + (c - '0'));
  return static_cast<int32_t>(value);
}

std::optional<VersionSlots> ParseVersion(std::string_view text) {
  VersionSlots slots{};
  size_t used = 0;
  while (!text.empty()) {
    const size_t dot = text.find('.');
    const std::string_view token = text.substr(0, dot);
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (token.empty())
      continue;
    if (used == slots.size())
      return std::nullopt;
    for (const char c : token) {
      if (c < '0' || c > '9')
        return std::nullopt;
    }
    slots[used++] = ToNumber(token);
  }
  if (used == 0)
    return std::nullopt;
  return slots;
}

}  // namespace

std::string GetFileVersionString(const std::string& path) {
  const auto version = platform::QueryFileVersion(path);
  if (!version)
    return {};
  const auto high = [](uint32_t value) { return std::to_string(value >> 16); };
  const auto low = [](uint32_t value) { return std::to_string(value & 0xFFFF); };
  if (version->ls != 0) {
    return high(version->ms) + "." + low(version->ms) + "." + high(version->ls) + "." +
           low(version->ls);
  }
  if (version->ms != 0)
    return high(version->ms) + "." + low(version->ms);
  return {};
}

int32_t CompareVersions(std::string_view a, std::string_view b) {
  const auto first = ParseVersion(a);
  if (!first)
    return kFirstVersionInvalid;
  const auto second = ParseVersion(b);
  if (!second)
    return kSecondVersionInvalid;
  for (size_t i = 0; i < first->size(); ++i) {
    if ((*first)[i] != (*second)[i])
      return (*first)[i] > (*second)[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace items
