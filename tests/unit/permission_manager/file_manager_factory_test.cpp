#include "permission_manager/file_manager_factory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "permission_manager/standard_file_management.h"

namespace {

using PermissionManager::FileManagerFactory;
using PermissionManager::PermissionManagerPipeName;
using PermissionManager::StandardFileManagement;

// The unsigned number is printed as signed, so 0xFFFFFFFF ends the name in -1.
TEST(PermissionManagerPipeName, FormatsTheNumberAsASignedDecimal) {
  EXPECT_EQ(PermissionManagerPipeName(0), "\\\\.\\pipe\\Velloro0");
  EXPECT_EQ(PermissionManagerPipeName(4711), "\\\\.\\pipe\\Velloro4711");
  EXPECT_EQ(PermissionManagerPipeName(0xFFFFFFFFu), "\\\\.\\pipe\\Velloro-1");
}

struct ProbeLog {
  std::vector<std::string> names;
  std::vector<uint32_t> timeouts;
  bool answer = false;

  FileManagerFactory::PipeProbe Probe() {
    // The probe keeps a pointer to this object, so the log must outlive the factory's use of it.
    return [this](const std::string& name, uint32_t timeout_ms) {
      names.push_back(name);
      timeouts.push_back(timeout_ms);
      return answer;
    };
  }
};

TEST(FileManagerFactory, ProbesThePipeOnceOnFirstUse) {
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    ProbeLog log;
    log.answer = answer;
    FileManagerFactory factory(7, log.Probe());
    EXPECT_TRUE(log.names.empty());  // nothing before the first use
    // Every file operation is the user's own, service or not.
    EXPECT_NE(dynamic_cast<StandardFileManagement*>(factory.GetFileManager().get()), nullptr);
    EXPECT_EQ(factory.PipeReachable(), answer);
    EXPECT_EQ(factory.GetServiceInstaller() != nullptr, answer);
    EXPECT_EQ(log.names, std::vector<std::string>{"\\\\.\\pipe\\Velloro7"});
    EXPECT_EQ(log.timeouts, std::vector<uint32_t>{1000});
  }
}

TEST(FileManagerFactory, AClientWithoutAReleaseKeyNeverUsesTheService) {
  ProbeLog log;
  log.answer = true;
  FileManagerFactory factory(7, log.Probe(), PermissionManager::ServiceUse::kNoReleaseKey);
  EXPECT_FALSE(factory.PipeReachable());
  EXPECT_TRUE(factory.ServiceUnusedWithoutKey());
  EXPECT_EQ(factory.GetServiceInstaller(), nullptr);
  factory.SetPipeReachable(true);  // not even an activation changes that
  EXPECT_FALSE(factory.PipeReachable());
}

TEST(FileManagerFactory, ActivationSetsTheFlagWithoutAProbe) {
  ProbeLog log;
  FileManagerFactory factory(7, log.Probe());
  // Setting the flag before the first use takes the place of the probe, with either value.
  factory.SetPipeReachable(true);
  EXPECT_TRUE(factory.PipeReachable());
  factory.SetPipeReachable(false);
  EXPECT_FALSE(factory.PipeReachable());
  EXPECT_TRUE(log.names.empty());
}

TEST(FileManagerFactory, RealProbeFindsNoPermissionManager) {
  FileManagerFactory factory(2000000001u);
  EXPECT_FALSE(factory.PipeReachable());
  EXPECT_NE(dynamic_cast<StandardFileManagement*>(factory.GetFileManager().get()), nullptr);
}

}  // namespace
