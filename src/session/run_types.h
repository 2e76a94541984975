#pragma once

// The run's modes and types, with the numbers stored descriptions and peers use.

#include <cstdint>

namespace session {

enum class RunMode : int32_t {
  kStandard = 0,         // no switch: started by the main application or the user
  kCheckNow = 1,         // the record's check-now switch
  kCheckBackground = 2,  // the record's check-in-background switch (scheduled checks)
  kTest = 3,             // "testMode" and a test document, from the vendor tool
  kScheduler = 4,        // "Scheduler": the stand-alone scheduler window
};

enum class UpdateType : int32_t { kSilent = 0, kNormal = 1, kCritical = 2 };

enum class RestartType : int32_t { kAutomatic = 0, kAsk = 1, kNoRestart = 2 };

}  // namespace session
