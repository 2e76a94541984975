#pragma once

// The process-wide transfer rate and time-remaining estimate that the download page shows.
// The download thread feeds it (Start, AddBytes); the page's timer reads it (Tick,
// SecondsRemaining, the byte counts). Rates are sampled on every AddBytes within a measuring
// window that restarts with every file and after every kWindowRestartBytes, so the estimate
// follows the current speed; the shown time only falls, except after kMaxHeldEstimates higher
// estimates in a row.

#include <array>
#include <cstdint>
#include <mutex>

#include "support/clock.h"

namespace transport {

class TransferRateMeter {
 public:
  static constexpr uint32_t kRingSize = 7;
  static constexpr uint32_t kMinSamples = 8;
  static constexpr uint32_t kWindowRestartBytes = 2000000;
  static constexpr uint32_t kEstimateIntervalMs = 1000;
  // Net falls of the estimate before it is shown.
  static constexpr int32_t kStableTrend = -3;
  // Higher estimates ignored in a row once the estimate is shown.
  static constexpr uint32_t kMaxHeldEstimates = 4;
  static constexpr uint32_t kNoEstimate = 0xFFFFFFFFu;

  // Reset: no estimate yet, everything else 0. The clock must outlive the meter.
  explicit TransferRateMeter(const support::Clock& clock);
  TransferRateMeter(const TransferRateMeter&) = delete;
  TransferRateMeter& operator=(const TransferRateMeter&) = delete;

  // A new measuring window: the rate samples, the trend and the shown state start over; the
  // byte counts, the estimate and the hold count stay.
  void Start();
  // Counts bytes moved and samples the window's rate once any time has passed in it.
  void AddBytes(uint32_t count);
  // Makes a new estimate when a second has passed since the last one; true when it did.
  bool Tick();
  // The estimate in seconds once it is shown, else 0.
  [[nodiscard]] uint32_t SecondsRemaining() const;

  [[nodiscard]] uint32_t total_bytes() const;
  // Set by the download page when the download run announces its totals.
  void set_total_bytes(uint32_t total);
  [[nodiscard]] uint32_t done_bytes() const;
  // Milliseconds remaining; kNoEstimate until the first estimate.
  [[nodiscard]] uint32_t estimate_ms() const;
  // Bytes per millisecond of the window so far; 0 when no time has passed in it.
  [[nodiscard]] uint32_t last_rate() const;

 private:
  void StartLocked(uint32_t now);
  void EstimateLocked();
  void AdoptEstimateLocked(uint32_t new_estimate);

  const support::Clock& clock_;
  // The download thread and the page's timer both write; one lock keeps each step whole.
  mutable std::mutex mutex_;
  uint32_t total_bytes_ = 0;
  uint32_t done_bytes_ = 0;
  uint32_t window_bytes_ = 0;
  uint32_t window_start_ = 0;
  uint32_t next_estimate_ = 0;
  uint32_t ring_index_ = 0;
  uint32_t sample_count_ = 0;
  uint32_t last_rate_ = 0;
  std::array<uint32_t, kRingSize> rate_ring_ = {};
  uint32_t estimate_ = kNoEstimate;
  int32_t trend_ = 0;
  uint32_t stable_ = 0;
  uint32_t hold_count_ = 0;
};

}  // namespace transport
