/*
 * Holds the fixed phase table and the comparison that EntriesBoundTo applies to each entry.
 */
#include "items/phases.h"

namespace items {

const std::array<Phase, 5>& Phases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::array<Phase, 5> kPhases = {{
      {kOnWelcomeScreen, "This is the first screen the user will see if an update exists"},
      {kOnLicenseAgreementScreen, "The license agreement screen is an optional screen"},
      {kOnFilesDownloadingScreen, "This screen shows the file download progress bars"},
      {kOnUpdateFilesReadyScreen,
       "This is the last screen the user will see if an update exists.\r\n"
       "It is the recommended phase for doing an application service 'stop'."},
      {kOnUpdateProcessComplete,
       "This event if triggered when the update process is complete and new files are in "
       "place.\r\nIt is the recommended phase for doing an application service 'restart'."},
  }};
  return kPhases;
}

bool PhaseMatches(std::string_view item_phase, std::string_view fired) {
  // Two empty texts compare equal; without the first test an item with no phase would run when an
  // empty phase is fired.
  return !fired.empty() && item_phase == fired;
}

}  // namespace items
