#pragma once

// The named moments of an update at which execution and service items run.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace items {

inline constexpr char kOnWelcomeScreen[] = "OnWelcomeScreen";
inline constexpr char kOnLicenseAgreementScreen[] = "OnLicenseAgreementScreen";
inline constexpr char kOnFilesDownloadingScreen[] = "OnFilesDownloadingScreen";
inline constexpr char kOnUpdateFilesReadyScreen[] = "OnUpdateFilesReadyScreen";
inline constexpr char kOnUpdateProcessComplete[] = "OnUpdateProcessComplete";

struct Phase {
  std::string_view name;
  std::string_view description;
};

// The five phases in the order an update meets them, with the texts the vendor tool shows.
[[nodiscard]] const std::array<Phase, 5>& Phases();

// Whether an item read with `item_phase` runs when `fired` fires: exact match, letter case
// included, and the empty phase runs nothing.
[[nodiscard]] bool PhaseMatches(std::string_view item_phase, std::string_view fired);

// The entries bound to the fired phase, in list order.
template <typename Entry>
[[nodiscard]] std::vector<const Entry*> EntriesBoundTo(const std::vector<Entry>& entries,
                                                       const std::string& phase) {
  std::vector<const Entry*> selected;
  for (const Entry& entry : entries) {
    if (PhaseMatches(entry.phase, phase))
      selected.push_back(&entry);
  }
  return selected;
}

}  // namespace items
