// Finding and closing running programs by name: real probe processes, listed by both of the
// Windows listings.

#include "platform/process_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/process.h"
#include "support/close_probes.h"
#include "support/file_guards.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

// The time the finishing step gives a polite program to close.
constexpr uint32_t kCloseTimeoutMs = 5000;

using test_support::CloseProbes;
using test_support::kLifetimeExit;
using test_support::kPoliteExit;
using test_support::TerminatedExitCode;

// toupper is defined only for values of unsigned char and EOF. The lambda's parameter type
// converts the negative chars that UTF-8 bytes may be.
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

// The parameter picks the listing that the finder reads, so each TEST_P of this suite runs once
// for either listing, with probes of its own.
class FindProcessTest : public testing::TestWithParam<platform::ProcessListing> {
 protected:
  CloseProbes probes_;
};

TEST_P(FindProcessTest, FindsTheRunningProgramByItsFile) {
  const std::string name = probes_.MakeCopy("CaseProbe");
  CloseProbes::Started probe = probes_.Start(name, "polite");
  const ProcessFinder finder(GetParam());
  const std::string path = probes_.PathOf(name);

  // One character too many must not match, so comparing only the beginning of the path is not
  // enough.
  EXPECT_FALSE(finder.FindProcess(path + "x").IsOpen());
  // The same folder with the first character of the file name dropped must not match either, as it
  // would if only the ends of names were compared.
  EXPECT_FALSE(finder.FindProcess(probes_.PathOf(name.substr(1))).IsOpen());
  // Windows paths name the same file in any letter case.
  const std::string spelled = test_support::IsWindows() ? Upper(path) : path;
  platform::ProcessHandle found = finder.FindProcess(spelled);
  ASSERT_TRUE(found.IsOpen()) << spelled;
  EXPECT_NE(found.ProcessId(), 0u);
  // The handle is that very process: ending it through the handle ends the probe.
  EXPECT_TRUE(found.Terminate());
  // The exit code shows that the probe was ended by force; a probe that closed when asked or ran
  // out its lifetime reports another one.
  EXPECT_EQ(probe.child->Wait(10000), TerminatedExitCode());
  EXPECT_EQ(found.Wait(10000), platform::WaitOutcome::kEnded);
}

// This covers the TEST_P further down as well, since gtest expands the instantiation when the
// program starts and not at this line.
INSTANTIATE_TEST_SUITE_P(Listings, FindProcessTest,
                         testing::Values(platform::ProcessListing::kPreferred,
                                         platform::ProcessListing::kNativeQuery),
                         [](const testing::TestParamInfo<platform::ProcessListing>& info) {
                           // The returned text ends the test's name, as in
                           // Listings/FindProcessTest.FindsTheRunningProgramByItsFile/Preferred.
                           // gtest wants these names unique, not empty and made of letters and
                           // digits.
                           return info.param == platform::ProcessListing::kPreferred
                                      ? std::string("Preferred")
                                      : std::string("NativeQuery");
                         });

TEST_P(FindProcessTest, AProgramOfTheSameNameElsewhereIsLeftAlone) {
  const std::string name = probes_.MakeCopy("Namesake");
  test_support::ScopedTempFolder elsewhere;
  const std::string other = elsewhere.File(name);
  std::filesystem::copy_file(std::filesystem::u8path(probes_.PathOf(name)),
                             std::filesystem::u8path(other));
  // Only the copy in the other folder runs. Both files have the same name, so nothing but the
  // folder tells them apart, and a match by name alone would end this probe after the 100 ms
  // below.
  CloseProbes::Started namesake = probes_.StartAt(other, "stubborn");
  const ProcessFinder finder(GetParam());
  EXPECT_FALSE(finder.FindProcess(probes_.PathOf(name)).IsOpen());
  EXPECT_FALSE(finder.CloseProcess(probes_.PathOf(name), false, 100));
  EXPECT_FALSE(namesake.child->Wait(0).has_value()) << "still running";
  // Its own file finds it.
  EXPECT_TRUE(finder.FindProcess(other).IsOpen());
}

// Linux as root: the same file run by another user is that user's program, never closed.
TEST(FindProcessOfAnotherUserTest, IsLeftAlone) {
  if (test_support::IsWindows() || !test_support::RunsAsRoot())
    GTEST_SKIP() << "needs root on Linux to run a program as another user";
  CloseProbes probes;
  const std::string path = probes.PathOf(probes.MakeCopy("OtherUser"));
  test_support::ScopedTempFolder shared;
  namespace fs = std::filesystem;
  // Readable and runnable by the other user, with a folder it may write its report into.
  fs::permissions(fs::u8path(path), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
  // The other user must be able to pass through the folder of the copies to reach the program, so
  // opening up the file alone would not do.
  fs::permissions(fs::u8path(probes.PathOf("")), fs::perms::all);
  fs::permissions(fs::u8path(shared.path()), fs::perms::all);
  const std::string ready = shared.File("ready.txt");
  // setpriv changes the user and then replaces itself with the probe. The child held here is
  // therefore the probe itself, and the Wait and Terminate calls below act on it.
  platform::ChildProcess other = platform::ChildProcess::Start(
      "setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", path, "stubborn", ready, "60000"});
  ASSERT_TRUE(other.IsStarted());
  // The report shows that the probe is already running as the other user. Without this check the
  // finder could miss it just because setpriv had not got that far.
  ASSERT_TRUE(test_support::ReadProbeReport(ready).written);
  const ProcessFinder finder;
  EXPECT_FALSE(finder.FindProcess(path).IsOpen());
  EXPECT_FALSE(finder.CloseProcess(path, false, 100));
  EXPECT_FALSE(other.Wait(0).has_value()) << "still running";
  // This probe was not started through probes, so the test ends it here instead of leaving it to
  // run out its lifetime.
  other.Terminate();
  (void)other.Wait(10000);
}

class CloseProcessTest : public testing::Test {
 protected:
  // The copy's full path, which is what the finder looks for.
  std::string Copy(const std::string& base) { return probes_.PathOf(probes_.MakeCopy(base)); }
  // A polite probe ends with kPoliteExit when asked to close, a stubborn one ignores the request,
  // and one left alone until lifetime_ms is over ends with kLifetimeExit. The exit code thus tells
  // how a probe came to its end.
  CloseProbes::Started Start(const std::string& path, const std::string& mode,
                             uint32_t lifetime_ms = test_support::kProbeLifetimeMs) {
    return probes_.StartAt(path, mode, lifetime_ms);
  }

  CloseProbes probes_;
  const ProcessFinder finder_;
};

// The copy exists as a file but no process runs it, so the result is about processes and not about
// a missing file.
TEST_F(CloseProcessTest, NothingRunningByThatNameIsNothingClosed) {
  EXPECT_FALSE(finder_.CloseProcess(Copy("NeverStarted"), false, 100));
}

TEST_F(CloseProcessTest, APoliteProgramClosesWhenAsked) {
  const std::string name = Copy("Polite");
  CloseProbes::Started probe = Start(name, "polite");
  if (!probe.report.closable)
    GTEST_SKIP() << "the probe could not make a window (no display?)";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finder_.CloseProcess(name, false, kCloseTimeoutMs));
  EXPECT_LT(MillisecondsSince(start), kCloseTimeoutMs) << "closed before the time-out";
  // The time alone would not tell a close from a forced end; the probe's own exit code does.
  EXPECT_EQ(probe.child->Wait(10000), kPoliteExit);
}

TEST_F(CloseProcessTest, AProgramIgnoringTheRequestIsEndedAfterTheTimeOut) {
  const std::string name = Copy("Stubborn");
  CloseProbes::Started probe = Start(name, "stubborn");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(finder_.CloseProcess(name, false, 300));
  // Ending the probe at once would give the same result and exit code, so only the elapsed time
  // shows that it was given its full 300 ms.
  EXPECT_GE(MillisecondsSince(start), 300);
  EXPECT_EQ(probe.child->Wait(10000), TerminatedExitCode());
}

TEST_F(CloseProcessTest, WaitFirstLetsTheProgramEndByItself) {
  const std::string name = Copy("Waited");
  // Polite: a close request before its end would show as 42.
  CloseProbes::Started probe = Start(name, "polite", 700);
  // The probe's 700 ms lie well inside the 5000 ms allowed, so it ends by itself while the call is
  // still waiting.
  EXPECT_TRUE(finder_.CloseProcess(name, true, kCloseTimeoutMs));
  EXPECT_EQ(probe.child->Wait(0), kLifetimeExit) << "ended by itself before the call returned";
}

TEST_F(CloseProcessTest, EachCallClosesOneInstance) {
  const std::string name = Copy("Twice");
  CloseProbes::Started first = Start(name, "stubborn");
  CloseProbes::Started second = Start(name, "stubborn");
  // Asking again is harmless: Wait(0) does not block, and an ended child goes on giving its exit
  // code.
  auto ended = [&] {
    return static_cast<int>(first.child->Wait(0).has_value()) +
           static_cast<int>(second.child->Wait(0).has_value());
  };
  // A forced end takes a moment to show; more than the one instance must not end meanwhile.
  auto settle = [&](int expected) {
    // Polls for up to 500 times 10 ms, about five seconds, and stops as soon as enough instances
    // have ended.
    for (int i = 0; i < 500 && ended() < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop stops at the expected number, so this pause gives an instance closed by mistake
    // time to be counted too.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ended();
  };

  EXPECT_TRUE(finder_.CloseProcess(name, false, 100));
  EXPECT_EQ(settle(1), 1);
  EXPECT_TRUE(finder_.CloseProcess(name, false, 100));
  EXPECT_EQ(settle(2), 2);
  EXPECT_FALSE(finder_.CloseProcess(name, false, 100));
}

TEST_F(CloseProcessTest, AnEndedInstanceItsParentHasNotCollectedIsPassedOver) {
  const std::string name = Copy("Ended");
  CloseProbes::Started ended = Start(name, "stubborn", 300);
  // The handle must be taken within the probe's 300 ms; after that the finder passes it over and
  // the assertion fails.
  platform::ProcessHandle running = finder_.FindProcess(name);
  ASSERT_TRUE(running.IsOpen());
  // Waiting through ended.child instead would collect the exit code, and the state under test
  // would be gone.
  ASSERT_EQ(running.Wait(10000), platform::WaitOutcome::kEnded);
  // This test is its parent and has not collected its exit code yet: it is no instance.
  EXPECT_FALSE(finder_.FindProcess(name).IsOpen());
  // With one ended and one running instance of the same file, the close has to reach the running
  // one.
  CloseProbes::Started later = Start(name, "stubborn");
  EXPECT_TRUE(finder_.CloseProcess(name, false, 100));
  EXPECT_EQ(later.child->Wait(10000), TerminatedExitCode());
  // The later instance is collected by now and the first still is not, yet it must not count as
  // something closed.
  EXPECT_FALSE(finder_.CloseProcess(name, false, 100));
  // Collected only here, at the end. Its code shows that it ran out its lifetime and that neither
  // close changed that.
  EXPECT_EQ(ended.child->Wait(10000), kLifetimeExit);
}

}  // namespace
}  // namespace platform
