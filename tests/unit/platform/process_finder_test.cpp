// Finding and closing running programs by name: real probe processes, listed by both of the
// Windows listings.

#include "platform/process_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "support/close_probes.h"
#include "support/scoped_environment.h"

namespace platform {
namespace {

// The time the finishing step gives a polite program to close.
constexpr uint32_t kCloseTimeoutMs = 5000;

using test_support::CloseProbes;
using test_support::kLifetimeExit;
using test_support::kPoliteExit;
using test_support::TerminatedExitCode;

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

class FindProcessTest : public testing::TestWithParam<platform::ProcessListing> {
 protected:
  CloseProbes probes_;
};

TEST_P(FindProcessTest, FindsARunningProgramByNameInAnyLetterCase) {
  const std::string name = probes_.MakeCopy("CaseProbe");
  CloseProbes::Started probe = probes_.Start(name, "polite");
  const ProcessFinder finder(GetParam());

  EXPECT_FALSE(finder.FindProcessByName(name + "x").IsOpen());
  EXPECT_FALSE(finder.FindProcessByName(name.substr(1)).IsOpen());
  platform::ProcessHandle found = finder.FindProcessByName(Upper(name));
  ASSERT_TRUE(found.IsOpen()) << Upper(name);
  EXPECT_NE(found.ProcessId(), 0u);
  // The handle is that very process: ending it through the handle ends the probe.
  EXPECT_TRUE(found.Terminate());
  EXPECT_EQ(probe.child->Wait(10000), TerminatedExitCode());
  EXPECT_EQ(found.Wait(10000), platform::WaitOutcome::kEnded);
}

INSTANTIATE_TEST_SUITE_P(Listings, FindProcessTest,
                         testing::Values(platform::ProcessListing::kPreferred,
                                         platform::ProcessListing::kNativeQuery),
                         [](const testing::TestParamInfo<platform::ProcessListing>& info) {
                           return info.param == platform::ProcessListing::kPreferred
                                      ? std::string("Preferred")
                                      : std::string("NativeQuery");
                         });

class CloseProcessTest : public testing::Test {
 protected:
  CloseProbes probes_;
  const ProcessFinder finder_;
};

TEST_F(CloseProcessTest, NothingRunningByThatNameIsNothingClosed) {
  EXPECT_FALSE(finder_.CloseProcessByName(probes_.MakeCopy("NeverStarted"), false, 100));
}

TEST_F(CloseProcessTest, APoliteProgramClosesWhenAsked) {
  const std::string name = probes_.MakeCopy("Polite");
  CloseProbes::Started probe = probes_.Start(name, "polite");
  if (!probe.report.closable)
    GTEST_SKIP() << "the probe could not make a window (no display?)";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finder_.CloseProcessByName(name, false, kCloseTimeoutMs));
  EXPECT_LT(MillisecondsSince(start), kCloseTimeoutMs) << "closed before the time-out";
  EXPECT_EQ(probe.child->Wait(10000), kPoliteExit);
}

TEST_F(CloseProcessTest, AProgramIgnoringTheRequestIsEndedAfterTheTimeOut) {
  const std::string name = probes_.MakeCopy("Stubborn");
  CloseProbes::Started probe = probes_.Start(name, "stubborn");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finder_.CloseProcessByName(name, false, 300));
  EXPECT_GE(MillisecondsSince(start), 300);
  EXPECT_EQ(probe.child->Wait(10000), TerminatedExitCode());
}

TEST_F(CloseProcessTest, WaitFirstLetsTheProgramEndByItself) {
  const std::string name = probes_.MakeCopy("Waited");
  // Polite: a close request before its end would show as 42.
  CloseProbes::Started probe = probes_.Start(name, "polite", 700);
  EXPECT_TRUE(finder_.CloseProcessByName(name, true, kCloseTimeoutMs));
  EXPECT_EQ(probe.child->Wait(0), kLifetimeExit) << "ended by itself before the call returned";
}

TEST_F(CloseProcessTest, EachCallClosesOneInstance) {
  const std::string name = probes_.MakeCopy("Twice");
  CloseProbes::Started first = probes_.Start(name, "stubborn");
  CloseProbes::Started second = probes_.Start(name, "stubborn");
  auto ended = [&] {
    return static_cast<int>(first.child->Wait(0).has_value()) +
           static_cast<int>(second.child->Wait(0).has_value());
  };
  // A forced end takes a moment to show; more than the one instance must not end meanwhile.
  auto settle = [&](int expected) {
    for (int i = 0; i < 500 && ended() < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ended();
  };

  EXPECT_TRUE(finder_.CloseProcessByName(name, false, 100));
  EXPECT_EQ(settle(1), 1);
  EXPECT_TRUE(finder_.CloseProcessByName(name, false, 100));
  EXPECT_EQ(settle(2), 2);
  EXPECT_FALSE(finder_.CloseProcessByName(name, false, 100));
}

TEST_F(CloseProcessTest, AnEndedInstanceItsParentHasNotCollectedIsPassedOver) {
  const std::string name = probes_.MakeCopy("Ended");
  CloseProbes::Started ended = probes_.Start(name, "stubborn", 300);
  platform::ProcessHandle running = finder_.FindProcessByName(name);
  ASSERT_TRUE(running.IsOpen());
  ASSERT_EQ(running.Wait(10000), platform::WaitOutcome::kEnded);
  // This test is its parent and has not collected its exit code yet; it is listed before a
  // later instance, and the search stops at the first instance it finds.
  EXPECT_FALSE(finder_.FindProcessByName(name).IsOpen());
  CloseProbes::Started later = probes_.Start(name, "stubborn");
  EXPECT_TRUE(finder_.CloseProcessByName(name, false, 100));
  EXPECT_EQ(later.child->Wait(10000), TerminatedExitCode());
  EXPECT_FALSE(finder_.CloseProcessByName(name, false, 100));
  EXPECT_EQ(ended.child->Wait(10000), kLifetimeExit);
}

}  // namespace
}  // namespace platform
