/*
 * Checks that InstanceMutex lets one holder at a time have a given name, first between two objects
 * in this process and then against a helper process. Names come from InstanceMutexName, and the
 * tests that take a mutex make the client part unique. The helper is steered through files, each
 * step waiting for the one before.
 */
#include "startup/instance_mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/background_program.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace startup {
namespace {

class InstanceMutexTest : public testing::Test {
 protected:
  InstanceMutexTest() {
    if (!test_support::IsWindows()) {
      // Keeps the runtime folder private to the test; on Windows runtime_ stays null.
      runtime_ =
          std::make_unique<test_support::ScopedEnvironment>("VELLORO_RUNTIME_DIR", folder_.path());
    }
  }

  // Mutex names are machine-wide on Windows: each test uses a client name of its own.
  static std::string UniqueClientName(const std::string& base) {
    return base + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  }

  test_support::ScopedTempFolder folder_;
  std::unique_ptr<test_support::ScopedEnvironment> runtime_;
};

TEST_F(InstanceMutexTest, NameJoinsTheClientNameAndTheFixedIdentifier) {
  EXPECT_EQ(InstanceMutexName("velloro-client"),
            "velloro-client-0C6031EE-DF1C-4af9-A11D-3404ADB3DF48");
}

TEST_F(InstanceMutexTest, ClientsOfTheSameNameExcludeEachOtherAndOthersDoNot) {
  // Kept in a variable because a second call would read the clock again and could give another
  // name.
  const std::string client = UniqueClientName("ProductA");
  InstanceMutex first(InstanceMutexName(client));
  ASSERT_TRUE(first.TryTake());
  InstanceMutex second(InstanceMutexName(client));
  EXPECT_FALSE(second.TryTake());
  EXPECT_FALSE(second.IsHeld());

  InstanceMutex other_product(InstanceMutexName(UniqueClientName("ProductB")));
  EXPECT_TRUE(other_product.TryTake());

  first.Release();
  // An object whose first attempt failed can try again.
  EXPECT_TRUE(second.TryTake());
}

TEST_F(InstanceMutexTest, ASecondProcessHoldingTheMutexKeepsThisOneOut) {
  const std::string name = InstanceMutexName(UniqueClientName("ProductC"));
  const std::string ready = folder_.File("ready");
  const std::string stop = folder_.File("stop");
  const std::string released = folder_.File("released");
  ASSERT_TRUE(test_support::StartInBackground("mutex_holder", {name, ready, stop, released}));
  // Without this wait, the attempt below could come before the helper holds the mutex.
  ASSERT_EQ(test_support::WaitForFile(ready), "created");

  InstanceMutex mine(name);
  EXPECT_FALSE(mine.TryTake());

  test_support::WriteWholeFile(stop, "");
  // Waits for the release, since the mutex is tried only once afterwards.
  ASSERT_EQ(test_support::WaitForFile(released), "released");
  EXPECT_TRUE(mine.TryTake());
}

}  // namespace
}  // namespace startup
