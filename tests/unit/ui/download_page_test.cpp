// The download page as the download run reports to it: the test sends the run's messages itself
// (a test run whose session has used up its download run, so the page's own start does
// nothing), moves the clock and fires the page's timer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "session/notify_window.h"
#include "session/string_table.h"
#include "support/text.h"
#include "transport/transfer_rate_meter.h"
#include "ui/wizard_messages.h"
#include "view/window_templates.h"
#include "wizard_fixture.h"

namespace ui {
namespace {

using window_model::kIdCancel;
using window_model::kIdNext;

class DownloadPageTest : public ui_test::WizardFixture {
 protected:
  void OpenDownloadPage() {
    test_support::WriteWholeFile(share_.File("test.xml"), Document("2.0", ""));
    Build("testMode " + share_.File("test.xml"));
    // Nothing to fetch and nobody to tell: the page's StartDownload then finds the run done.
    process_->Session().StartDownload(nullptr);
    Start();
    ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
    ASSERT_TRUE(view_.Press(kIdNext));
    ASSERT_TRUE(view_.WaitForPage(kPageDownload));
    page_ = view_.Screen().window;
  }

  void Totals(uint32_t files, uint32_t bytes) {
    (void)view_.Send(page_, session::kWmuDownloadTotals, files, bytes);
  }
  void File(const std::string& path, uint64_t size) {
    const std::u16string wide = support::Utf8ToUtf16(path);
    (void)view_.Send(page_, session::kWmuDownloadFile, reinterpret_cast<uintptr_t>(wide.c_str()),
                     static_cast<intptr_t>(size));
  }

  // The transfer feeds the meter at `bytes_per_second` in eighths of a second until `until_ms`.
  void Feed(uint32_t until_ms, uint32_t bytes_per_second) {
    transport::TransferRateMeter& meter = process_->rate_meter;
    for (uint32_t now = clock_.now_ms.load().value_or(0) + 125; now <= until_ms; now += 125) {
      clock_.now_ms = now;
      meter.AddBytes(bytes_per_second / 8);
    }
    clock_.now_ms = until_ms;
  }

  // The page's timer once a second (just past the meter's next estimate), `seconds` times.
  void RunFor(int seconds, uint32_t bytes_per_second) {
    for (int i = 0; i < seconds; ++i) {
      ++second_;
      Feed(second_ * 1001, bytes_per_second);
      ASSERT_TRUE(view_.FireTimer(kIdtDownloadProgress));
    }
  }

  [[nodiscard]] bool TimeShown() const {
    return view_.Shown(window_model::kIdDownloadTime)->visible &&
           view_.Shown(window_model::kIdDownloadClock)->visible;
  }

  window_model::WindowId page_ = 0;
  uint32_t second_ = 0;
};

TEST_F(DownloadPageTest, FileLineKilobytesAndNameFollowTheRun) {
  OpenDownloadPage();
  EXPECT_EQ(view_.Text(window_model::kIdDownloadIntro), String(session::kIdsFilesTransferring));
  EXPECT_EQ(view_.Text(window_model::kIdDownloadFileLabel), String(session::kIdsCurrentFile));
  EXPECT_EQ(view_.Text(window_model::kIdDownloadFileLine), String(session::kIdsDownloadingFile));
  EXPECT_FALSE(view_.Available(kIdNext));

  Totals(3, 5000);
  EXPECT_EQ(view_.Shown(window_model::kIdDownloadProgress)->range, 5000u);
  EXPECT_EQ(process_->rate_meter.total_bytes(), 5000u);
  EXPECT_TRUE(view_.HasTimer(page_, kIdtDownloadProgress));

  File("C:\\Program Files\\Sample\\a.dll", 1536);
  EXPECT_EQ(view_.Text(window_model::kIdDownloadFileLine), "Downloading file 1 / 3");
  EXPECT_EQ(view_.Text(window_model::kIdDownloadKilobytes), " 1");
  EXPECT_EQ(view_.Text(window_model::kIdDownloadFileName), " a.dll");
  File("/opt/sample/lib/b.so", 1023);
  EXPECT_EQ(view_.Text(window_model::kIdDownloadFileLine), "Downloading file 2 / 3");
  EXPECT_EQ(view_.Text(window_model::kIdDownloadKilobytes), " 0");
  EXPECT_EQ(view_.Text(window_model::kIdDownloadFileName), " b.so");

  // The progress shows what the meter counted.
  process_->rate_meter.AddBytes(1200);
  ASSERT_TRUE(view_.FireTimer(kIdtDownloadProgress));
  EXPECT_EQ(view_.Shown(window_model::kIdDownloadProgress)->position, 1200u);

  // All in: a test run lets its user move on, with Cancel enabled.
  (void)view_.Send(page_, session::kWmuDownloadDone, 1, 3);
  EXPECT_FALSE(view_.HasTimer(page_, kIdtDownloadProgress));
  EXPECT_TRUE(view_.Available(kIdNext));
  EXPECT_TRUE(view_.Available(kIdCancel));
  EXPECT_EQ(view_.PageNumber(), kPageDownload);
}

TEST_F(DownloadPageTest, OneFileHasNoCount) {
  OpenDownloadPage();
  Totals(1, 10);
  File("C:\\a.dll", 10);
  EXPECT_EQ(view_.Text(window_model::kIdDownloadFileLine), "Downloading file");
}

TEST_F(DownloadPageTest, TimeLeftShowsOnceTheEstimateIsSteady) {
  OpenDownloadPage();
  Totals(1, 10'000'000);
  process_->rate_meter.Start();
  RunFor(2, 100'000);
  EXPECT_FALSE(TimeShown()) << "not steady yet";
  RunFor(1, 100'000);
  ASSERT_TRUE(TimeShown());
  const uint32_t seconds = process_->rate_meter.SecondsRemaining();
  EXPECT_GT(seconds, 60u);
  char expected[16];
  std::snprintf(expected, sizeof expected, "%02u:%02u", seconds / 60, seconds % 60);
  EXPECT_EQ(view_.Text(window_model::kIdDownloadTime), expected);
}

TEST_F(DownloadPageTest, AShortWaitWithLittleLeftNeverShowsTheTime) {
  OpenDownloadPage();
  // At 5000 bytes a second the steady estimate is 2 s with 10000 bytes left.
  Totals(1, 25'000);
  process_->rate_meter.Start();
  RunFor(3, 5'000);
  EXPECT_EQ(process_->rate_meter.SecondsRemaining(), 2u);
  EXPECT_FALSE(TimeShown());
  // Nor later, once it is no longer short (the meter holds a rising estimate four times).
  process_->rate_meter.set_total_bytes(10'000'000);
  RunFor(6, 5'000);
  EXPECT_GT(process_->rate_meter.SecondsRemaining(), 3u);
  EXPECT_FALSE(TimeShown());
}

TEST_F(DownloadPageTest, AFailedFileClosesTheWizard) {
  OpenDownloadPage();
  Totals(2, 100);
  view_.Post(page_, window_model::kWmQuit, 0, 0);
  Join();
  EXPECT_EQ(wizard_->files_ready(), 0);
}

}  // namespace
}  // namespace ui
