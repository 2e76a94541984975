/*
 * Checks that a named mutex excludes a second holder, both inside one process and between
 * processes. A local helper creates a mutex and compares the outcome with the held state, while a
 * background program plays the other process. The two processes take turns through small files, so
 * each step waits for the file that the previous one leaves.
 */
#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "support/background_program.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using Outcome = platform::NamedMutex::Outcome;

class NamedMutexTest : public testing::Test {
 protected:
  NamedMutexTest() {
    // Off Windows the runtime folder is redirected to this test's own temporary folder, which
    // keeps its lock files apart from those of other tests and of real clients.
    if (!test_support::IsWindows()) {
      runtime_ =
          std::make_unique<test_support::ScopedEnvironment>("VELLORO_RUNTIME_DIR", folder_.path());
    }
  }

  // Mutex names are machine-wide on Windows: each test takes names of its own.
  static std::string UniqueName(const std::string& base) {
    // The counter keeps names distinct within a run even when two clock readings are equal.
    static std::atomic<int> counter{0};
    return base + "-" +
           std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
           std::to_string(counter++);
  }

  static platform::NamedMutex Create(const std::string& name, Outcome expected) {
    // Starting from failure means that a Create which never sets the outcome cannot pass as
    // created or existing.
    Outcome outcome = Outcome::kFailed;
    platform::NamedMutex mutex = platform::NamedMutex::Create(name, outcome);
    EXPECT_EQ(outcome, expected) << name;
    EXPECT_EQ(mutex.IsHeld(), expected == Outcome::kCreated) << name;
    return mutex;
  }

  test_support::ScopedTempFolder folder_;
  std::unique_ptr<test_support::ScopedEnvironment> runtime_;
};

TEST_F(NamedMutexTest, SecondObjectInTheProcessFindsItUntilReleased) {
  const std::string name = UniqueName("client-0C6031EE");
  platform::NamedMutex first = Create(name, Outcome::kCreated);
  // The returned object is destroyed at the end of the statement. As it never held the mutex, that
  // must not release the first holder's.
  Create(name, Outcome::kAlreadyExists);

  // Moving hands over the hold without a gap: the source no longer holds it, yet the name stays
  // taken until the new owner releases it.
  platform::NamedMutex moved = std::move(first);
  EXPECT_FALSE(first.IsHeld());
  EXPECT_TRUE(moved.IsHeld());
  Create(name, Outcome::kAlreadyExists);

  moved.Release();
  EXPECT_FALSE(moved.IsHeld());
  Create(name, Outcome::kCreated);
}

TEST_F(NamedMutexTest, DifferentNamesDoNotExcludeEachOther) {
  const std::string base = UniqueName("a");
  // On Linux names become file names: these must neither meet nor leave the runtime folder.
  const platform::NamedMutex plain = Create(base + "_b", Outcome::kCreated);
  const platform::NamedMutex slash = Create(base + "/b", Outcome::kCreated);
  // If a slash were written as %2F and the percent sign left alone, this name would meet the
  // previous one. All four objects stay alive together, so a clash would show as already existing.
  const platform::NamedMutex percent = Create(base + "%2Fb", Outcome::kCreated);
  const platform::NamedMutex other = Create(UniqueName("other"), Outcome::kCreated);
}

TEST_F(NamedMutexTest, ExcludesAnotherProcess) {
  const std::string name = UniqueName("holder");
  const std::string ready = folder_.File("ready");
  const std::string stop = folder_.File("stop");
  const std::string released = folder_.File("released");
  ASSERT_TRUE(test_support::StartInBackground("mutex_holder", {name, ready, stop, released}));
  ASSERT_EQ(test_support::WaitForFile(ready), "created");
  Create(name, Outcome::kAlreadyExists);

  test_support::WriteWholeFile(stop, "");
  ASSERT_EQ(test_support::WaitForFile(released), "released");
  const platform::NamedMutex mine = Create(name, Outcome::kCreated);

  // And the other way round: the helper now finds ours.
  std::remove(ready.c_str());
  // Left in place, the first round's files would satisfy the waits below at once with old content.
  // The stop file stays, so the second helper needs no further signal to finish.
  std::remove(released.c_str());
  ASSERT_TRUE(test_support::StartInBackground("mutex_holder", {name, ready, stop, released}));
  EXPECT_EQ(test_support::WaitForFile(ready), "exists");
  EXPECT_EQ(test_support::WaitForFile(released), "released");
}

}  // namespace
