// The rate meter against a clock the test sets.

#include "transport/transfer_rate_meter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/host_fakes.h"

namespace transport {
namespace {

class TransferRateMeterTest : public testing::Test {
 protected:
  // `count` chunks of `bytes`, one per millisecond after the current time.
  void Feed(uint32_t bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      clock_.AdvanceMs(1);
      meter_.AddBytes(bytes);
    }
  }
  // The next estimate time, then Tick.
  bool TickLater() {
    clock_.AdvanceMs(TransferRateMeter::kEstimateIntervalMs + 1);
    return meter_.Tick();
  }

  test_support::FakeClock clock_;
  TransferRateMeter meter_{clock_};
};

TEST_F(TransferRateMeterTest, StartsWithoutEstimate) {
  EXPECT_EQ(meter_.estimate_ms(), TransferRateMeter::kNoEstimate);
  EXPECT_EQ(meter_.SecondsRemaining(), 0u);
  EXPECT_EQ(meter_.done_bytes(), 0u);
  EXPECT_EQ(meter_.total_bytes(), 0u);
  EXPECT_EQ(meter_.last_rate(), 0u);
}

TEST_F(TransferRateMeterTest, RateIsWindowBytesOverElapsedTicks) {
  clock_.now_ms = 0xFFFFFFF0u;  // the window spans the clock's wrap
  meter_.Start();
  meter_.AddBytes(500);
  EXPECT_EQ(meter_.last_rate(), 0u) << "no tick elapsed yet";
  clock_.now_ms = 0xFFFFFFF0u + 20;  // wrapped to 4
  meter_.AddBytes(1500);
  EXPECT_EQ(meter_.last_rate(), 100u);
  EXPECT_EQ(meter_.done_bytes(), 2000u);
}

TEST_F(TransferRateMeterTest, TicksOnlyAfterTheIntervalAndWithAClock) {
  clock_.now_ms = 5000;
  meter_.Start();
  clock_.now_ms = 6000;
  EXPECT_FALSE(meter_.Tick()) << "exactly at the next estimate time is not past it";
  clock_.now_ms = 6001;
  EXPECT_TRUE(meter_.Tick());
  EXPECT_FALSE(meter_.Tick()) << "the next estimate is a second later";
  clock_.now_ms = std::nullopt;
  EXPECT_FALSE(meter_.Tick());
}

TEST_F(TransferRateMeterTest, EstimatesFromTheTrimmedMeanOfSevenSamples) {
  meter_.set_total_bytes(100000);
  meter_.Start();
  Feed(10, 7);
  EXPECT_TRUE(TickLater());
  EXPECT_EQ(meter_.estimate_ms(), TransferRateMeter::kNoEstimate) << "seven samples are too few";
  Feed(10, 1);
  ASSERT_TRUE(TickLater());
  // The eighth sample is taken 1001 ms on, so it falls to 80 / 1009 = 0 bytes per ms: the
  // trimmed mean of {0, 10 x 6} drops it as the smallest.
  EXPECT_EQ(meter_.estimate_ms(), (100000u - 80u) / 10u);
  EXPECT_EQ(meter_.SecondsRemaining(), 0u) << "shown only once stable";
}

TEST_F(TransferRateMeterTest, NoEstimateWithoutRateOrOnceEverythingIsDone) {
  meter_.set_total_bytes(100);
  meter_.Start();
  Feed(0, 8);
  ASSERT_TRUE(TickLater());
  EXPECT_EQ(meter_.estimate_ms(), TransferRateMeter::kNoEstimate) << "all rates 0";
  Feed(50, 8);
  ASSERT_TRUE(TickLater());
  EXPECT_EQ(meter_.estimate_ms(), TransferRateMeter::kNoEstimate) << "done bytes reached total";
}

// Each step sets the total bytes, lets a second pass and ticks: with the rate fixed at 10 bytes
// per ms, the estimate rises and falls with the total.
struct Step {
  uint32_t total;
  uint32_t shown_seconds;
};

TEST_F(TransferRateMeterTest, ShowsTheTimeAfterThreeNetFallsThenHoldsRises) {
  meter_.Start();
  Feed(10, 8);  // done 80 bytes, every sample 10 bytes per ms
  const Step steps[] = {
      {100080, 0},  // 10000 ms: the first estimate falls from none, trend -1
      {110080, 0},  // rises: 0
      {120080, 0},  // rises again: the trend stays at 0
      {110080, 0},  // -1
      {100080, 0},  // -2
      {90080, 9},   // -3: stable, 9000 ms shown
      {100080, 9},  // higher estimates are held four times...
      {100080, 9}, {100080, 9}, {100080, 9}, {100080, 10},  // ...and taken the fifth time
      {80080, 8},                                           // a lower one is taken at once
      {90080, 8},                                           // and the hold count started over
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    meter_.set_total_bytes(steps[i].total);
    ASSERT_TRUE(TickLater());
    EXPECT_EQ(meter_.SecondsRemaining(), steps[i].shown_seconds) << "step " << i;
  }
}

TEST_F(TransferRateMeterTest, StartOpensANewWindowButKeepsCountsAndEstimate) {
  meter_.Start();
  Feed(10, 8);
  for (const uint32_t total : {100080u, 90080u, 80080u}) {
    meter_.set_total_bytes(total);
    ASSERT_TRUE(TickLater());
  }
  ASSERT_EQ(meter_.SecondsRemaining(), 8u);

  meter_.Start();
  EXPECT_EQ(meter_.SecondsRemaining(), 0u) << "not shown again until stable";
  EXPECT_EQ(meter_.estimate_ms(), 8000u);
  EXPECT_EQ(meter_.done_bytes(), 80u);
  EXPECT_EQ(meter_.total_bytes(), 80080u);
  EXPECT_TRUE(TickLater());
  EXPECT_EQ(meter_.estimate_ms(), 8000u) << "the new window has no samples yet";
}

TEST_F(TransferRateMeterTest, RestartsTheWindowPastTwoMillionBytes) {
  meter_.set_total_bytes(10000000);
  meter_.Start();
  Feed(250000, 8);  // exactly 2000000 bytes: still the same window
  ASSERT_TRUE(TickLater());
  EXPECT_NE(meter_.estimate_ms(), TransferRateMeter::kNoEstimate);
  const uint32_t estimate = meter_.estimate_ms();

  Feed(1, 1);  // 2000001 bytes: a new window, its samples gone
  EXPECT_EQ(meter_.done_bytes(), 2000001u);
  ASSERT_TRUE(TickLater());
  EXPECT_EQ(meter_.estimate_ms(), estimate);
}

}  // namespace
}  // namespace transport
