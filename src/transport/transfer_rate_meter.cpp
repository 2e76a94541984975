#include "transport/transfer_rate_meter.h"

#include <algorithm>
#include <numeric>

namespace transport {

TransferRateMeter::TransferRateMeter(const support::Clock& clock) : clock_(clock) {}

void TransferRateMeter::Start() {
  std::lock_guard lock(mutex_);
  StartLocked(clock_.NowMs().value_or(0));
}

void TransferRateMeter::StartLocked(uint32_t now) {
  window_start_ = now;
  next_estimate_ = now + kEstimateIntervalMs;
  window_bytes_ = 0;
  sample_count_ = 0;
  trend_ = 0;
  stable_ = 0;
  rate_ring_.fill(0);
}

void TransferRateMeter::AddBytes(uint32_t count) {
  std::lock_guard lock(mutex_);
  window_bytes_ += count;
  last_rate_ = 0;
  const std::optional<uint32_t> now = clock_.NowMs();
  // Unsigned difference: right across the clock's wrap.
  const uint32_t elapsed = now ? *now - window_start_ : 0;
  if (elapsed >= 1) {
    // Whole bytes per millisecond since the window began, not since the last call: 1,500,000 bytes
    // in 1000 ms give 1500.
    last_rate_ = window_bytes_ / elapsed;
    if (ring_index_ >= kRingSize)
      ring_index_ = 0;
    rate_ring_[ring_index_] = last_rate_;
    ++ring_index_;
    ++sample_count_;
  }
  done_bytes_ += count;
  if (window_bytes_ > kWindowRestartBytes)
    StartLocked(now.value_or(0));
}

bool TransferRateMeter::Tick() {
  std::lock_guard lock(mutex_);
  const std::optional<uint32_t> now = clock_.NowMs();
  // Signed difference: "past" stays right across the clock's wrap.
  if (!now || static_cast<int32_t>(*now - next_estimate_) <= 0)
    return false;
  next_estimate_ = *now + kEstimateIntervalMs;
  EstimateLocked();
  return true;
}

void TransferRateMeter::EstimateLocked() {
  // Eight samples overwrite all seven slots wherever ring_index_ stood, so no zero left by
  // StartLocked counts as a rate.
  if (sample_count_ < kMinSamples)
    return;
  const auto [smallest, largest] = std::minmax_element(rate_ring_.begin(), rate_ring_.end());
  if (*smallest == kNoEstimate || *largest == 0)
    return;
  // 64-bit: seven large rates would overflow a 32-bit sum.
  const uint64_t sum = std::accumulate(rate_ring_.begin(), rate_ring_.end(), uint64_t{0});
  // Rates 10, 20, 30, 40, 50, 60 and 70 sum to 280; without 70 and 10 that is 200, and 200 / 5 =
  // 40.
  const uint64_t rate = (sum - *largest - *smallest) / (kRingSize - 2);
  // Guards the division by zero and the unsigned subtraction below.
  if (rate == 0 || done_bytes_ >= total_bytes_)
    return;
  AdoptEstimateLocked(static_cast<uint32_t>((total_bytes_ - done_bytes_) / rate));
}

void TransferRateMeter::AdoptEstimateLocked(uint32_t new_estimate) {
  // An equal estimate counts as a fall. Fall, fall, rise, fall, fall runs -1, -2, -1, -2, -3 and
  // turns stable; a trend above 0 is cut back to 0, so early rises need no making up.
  if (stable_ == 0) {
    trend_ += estimate_ < new_estimate ? 1 : -1;
    estimate_ = new_estimate;
    if (trend_ <= kStableTrend)
      stable_ = 1;
    if (trend_ > 0)
      trend_ = 0;
    return;
  }
  // Four equal or higher estimates are held back and the fifth is adopted; a lower one is adopted
  // at once and clears the count.
  if (new_estimate >= estimate_ && hold_count_ < kMaxHeldEstimates) {
    ++hold_count_;
    return;
  }
  estimate_ = new_estimate;
  hold_count_ = 0;
}

uint32_t TransferRateMeter::SecondsRemaining() const {
  std::lock_guard lock(mutex_);
  return stable_ != 0 ? estimate_ / 1000 : 0;
}

uint32_t TransferRateMeter::total_bytes() const {
  std::lock_guard lock(mutex_);
  return total_bytes_;
}

void TransferRateMeter::set_total_bytes(uint32_t total) {
  std::lock_guard lock(mutex_);
  total_bytes_ = total;
}

uint32_t TransferRateMeter::done_bytes() const {
  std::lock_guard lock(mutex_);
  return done_bytes_;
}

uint32_t TransferRateMeter::estimate_ms() const {
  std::lock_guard lock(mutex_);
  return estimate_;
}

uint32_t TransferRateMeter::last_rate() const {
  std::lock_guard lock(mutex_);
  return last_rate_;
}

}  // namespace transport
