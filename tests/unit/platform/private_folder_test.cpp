// The folder of the user's own below the temporary folder, over real folders standing in for a
// private and a shared (sticky, world-writable) temporary folder.

#include "platform/private_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "support/file_guards.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

using test_support::JoinPath;
using test_support::ScopedTempFolder;

class PrivateFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    if (test_support::IsWindows())
      return;
    ASSERT_TRUE(test_support::SetMode(private_.path(), 0700));
    // A stand-in for /tmp: anyone may write, only owners may remove.
    ASSERT_TRUE(test_support::SetMode(shared_.path(), 01777));
  }

  [[nodiscard]] std::string Shared() const { return shared_.path() + "/"; }
  [[nodiscard]] std::string Own() const {
    return shared_.File("velloro-" + std::to_string(test_support::EffectiveUser()));
  }

  ScopedTempFolder private_;
  ScopedTempFolder shared_;
};

TEST_F(PrivateFolderTest, AFolderOfTheUsersOwnIsUsedAsItStands) {
  const PrivateFolder folder = PrivateFolderBelow(JoinPath(private_.path(), ""), "VelloroFiles");
  EXPECT_TRUE(folder.usable()) << folder.refusal;
  EXPECT_EQ(folder.path, private_.File("VelloroFiles"));
  EXPECT_EQ(LookUpPath(folder.path), PathKind::kMissing) << "made by the first download";
}

TEST_F(PrivateFolderTest, ASharedFolderHoldsAClosedFolderOfTheUser) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the user's temporary folder is the user's own on Windows";
  const PrivateFolder folder = PrivateFolderBelow(Shared(), "VelloroFiles");
  ASSERT_TRUE(folder.usable()) << folder.refusal;
  EXPECT_EQ(folder.path, Own() + "/VelloroFiles");
  EXPECT_EQ(test_support::ModeOf(Own()) & 07777, 0700u);
  EXPECT_TRUE(PrivateFolderBelow(Shared(), "VelloroFiles").usable()) << "and found again";

  // One of ours that others may read is closed; one they may write to was never safe.
  ASSERT_TRUE(test_support::SetMode(Own(), 0755));
  EXPECT_TRUE(PrivateFolderBelow(Shared(), "VelloroFiles").usable());
  EXPECT_EQ(test_support::ModeOf(Own()) & 07777, 0700u);
  ASSERT_TRUE(test_support::SetMode(Own(), 0777));
  EXPECT_EQ(PrivateFolderBelow(Shared(), "VelloroFiles").refusal,
            Own() + " can be written by other users");
}

TEST_F(PrivateFolderTest, WhatSomeoneElseCouldHavePutThereIsRefused) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the user's temporary folder is the user's own on Windows";
  // A link to a folder of ours: whoever made it could point it elsewhere later.
  ScopedTempFolder target;
  ASSERT_TRUE(test_support::MakeSymbolicLink(target.path(), Own()));
  PrivateFolder folder = PrivateFolderBelow(Shared(), "VelloroFiles");
  EXPECT_EQ(folder.refusal, Own() + " is not a folder");
  EXPECT_EQ(folder.path, Own() + "/VelloroFiles") << "named for the log";
  ASSERT_TRUE(RemoveFile(Own()));

  // A shared folder without the sticky bit lets anyone rename our folder away.
  ASSERT_TRUE(test_support::SetMode(shared_.path(), 0777));
  EXPECT_EQ(PrivateFolderBelow(Shared(), "VelloroFiles").refusal,
            shared_.path() + " can be written by other users and is not sticky");
  ASSERT_TRUE(test_support::SetMode(shared_.path(), 01777));

  if (!test_support::RunsAsRoot())
    GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(MakeDirectory(Own()), MakeDirectoryResult::kCreated);
  ASSERT_TRUE(test_support::SetMode(Own(), 0700));
  ASSERT_TRUE(test_support::SetOwner(Own(), 65534, 65534));
  EXPECT_EQ(PrivateFolderBelow(Shared(), "VelloroFiles").refusal,
            Own() + " belongs to another user");
  ASSERT_TRUE(test_support::SetOwner(private_.path(), 65534, 65534));
  ASSERT_TRUE(test_support::SetMode(private_.path(), 0755));
  EXPECT_EQ(PrivateFolderBelow(private_.path() + "/", "VelloroFiles").refusal,
            private_.path() + " belongs to another user");
}

}  // namespace
}  // namespace platform
