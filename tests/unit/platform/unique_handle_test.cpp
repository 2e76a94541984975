/*
 * Follows real file handles through UniqueHandle and asks the system after each step whether they
 * are still open, so a leak or an early close shows as well as a wrong value. Destruction, Reset
 * and being moved onto close what was held, moving passes it on, and Release gives it up open.
 */
#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/raw_handle.h"
#include "support/test_files.h"

namespace {

using platform::UniqueHandle;
using test_support::IsRawHandleOpen;

// Real handles of files in a scratch folder.
class UniqueHandleTest : public ::testing::Test {
 protected:
  // Checks that the handle is open to begin with; otherwise a later "not open" would say nothing
  // about UniqueHandle.
  intptr_t Open(const std::string& name) {
    const intptr_t handle = test_support::OpenRawHandle(folder_.File(name));
    EXPECT_TRUE(IsRawHandleOpen(handle)) << name;
    return handle;
  }

  test_support::ScopedTempFolder folder_;
};

TEST_F(UniqueHandleTest, ClosesOnDestructionAndOnReset) {
  const intptr_t first = Open("first");
  const intptr_t second = Open("second");
  {
    UniqueHandle handle(first);
    EXPECT_TRUE(handle.IsValid());
    handle.Reset(second);
    EXPECT_FALSE(IsRawHandleOpen(first));
    EXPECT_EQ(handle.Get(), second);
    handle.Reset(handle.Get());  // taking what it holds must not close it
    EXPECT_TRUE(IsRawHandleOpen(second));
  }
  EXPECT_FALSE(IsRawHandleOpen(second));

  UniqueHandle emptied(Open("third"));
  const intptr_t third = emptied.Get();
  emptied.Reset();
  EXPECT_FALSE(emptied.IsValid());
  EXPECT_FALSE(IsRawHandleOpen(third));
}

TEST_F(UniqueHandleTest, MovingHandsTheHandleOnAndClosesWhatTheTargetHeld) {
  const intptr_t moved = Open("moved");
  const intptr_t replaced = Open("replaced");
  UniqueHandle source(moved);
  UniqueHandle built(std::move(source));
  EXPECT_FALSE(source.IsValid());
  EXPECT_EQ(built.Get(), moved);

  UniqueHandle target(replaced);
  target = std::move(built);
  EXPECT_FALSE(built.IsValid());
  // The target's old handle must be closed by the assignment itself, not later when the target
  // goes.
  EXPECT_FALSE(IsRawHandleOpen(replaced));
  EXPECT_EQ(target.Get(), moved);

  // Source and target are one object here. An assignment that closed its own handle before taking
  // the source's would lose it.
  UniqueHandle& alias = target;
  target = std::move(alias);
  EXPECT_EQ(target.Get(), moved);
  EXPECT_TRUE(IsRawHandleOpen(moved)) << "moving onto itself keeps the handle";

  { const UniqueHandle goes = std::move(target); }
  EXPECT_FALSE(IsRawHandleOpen(moved)) << "closed once, by the last owner";
}

TEST_F(UniqueHandleTest, ReleaseGivesTheHandleUpOpen) {
  intptr_t released = UniqueHandle::kNone;
  {
    UniqueHandle handle(Open("released"));
    const intptr_t held = handle.Get();
    released = handle.Release();
    EXPECT_EQ(released, held);
    EXPECT_FALSE(handle.IsValid());
  }
  EXPECT_TRUE(IsRawHandleOpen(released));
  // After Release nobody else closes the handle, so the test has to.
  test_support::CloseRawHandle(released);
}

}  // namespace
