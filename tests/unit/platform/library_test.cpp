/*
 * Checks how registering a library reports its outcome: entry point called, entry point absent,
 * library not loadable, or entry point throwing. The probe library appends a line to a trace file
 * named by an environment variable, so a test can compare the reported outcome with what really
 * ran.
 */
#include "platform/library.h"

#include <gtest/gtest.h>

#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using platform::RegisterServerOutcome;

std::string HelperLibrary(const std::string& name) {
  return test_support::JoinPath(test_support::TestProgramsFolder(),
                                name + (test_support::IsWindows() ? ".dll" : ".so"));
}

class RegisterServerTest : public testing::Test {
 protected:
  // Order matters: the trace path is built from the folder, and the variable from the path.
  test_support::ScopedTempFolder folder_;
  const std::string trace_ = folder_.File("trace.txt");
  test_support::ScopedEnvironment trace_variable_{"VELLORO_REGISTER_PROBE_FILE", trace_};
};

TEST_F(RegisterServerTest, CallsTheEntryPointOnEveryRegistration) {
  EXPECT_EQ(platform::RegisterServer(HelperLibrary("register_probe")),
            RegisterServerOutcome::kCalled);
  EXPECT_EQ(platform::RegisterServer(HelperLibrary("register_probe")),
            RegisterServerOutcome::kCalled);
  EXPECT_EQ(test_support::ReadWholeFile(trace_), "registered\nregistered\n");
}

TEST_F(RegisterServerTest, LibraryWithoutEntryPoint) {
  EXPECT_EQ(platform::RegisterServer(HelperLibrary("no_register")),
            RegisterServerOutcome::kNoEntryPoint);
}

// A file that is no library and a path that does not exist give the same outcome. The empty trace
// shows that no entry point ran.
TEST_F(RegisterServerTest, NothingToLoad) {
  test_support::WriteWholeFile(folder_.File("fake.dll"), "not a library");
  EXPECT_EQ(platform::RegisterServer(folder_.File("fake.dll")), RegisterServerOutcome::kNotLoaded);
  EXPECT_EQ(platform::RegisterServer(folder_.File("missing.dll")),
            RegisterServerOutcome::kNotLoaded);
  EXPECT_EQ(test_support::ReadWholeFile(trace_), "");
}

// The trace line proves that the entry point was entered before it threw; the exception must come
// back as an outcome and not escape into the caller.
TEST_F(RegisterServerTest, EntryPointThatThrows) {
  const test_support::ScopedEnvironment throws("VELLORO_REGISTER_PROBE_THROW", "1");
  EXPECT_EQ(platform::RegisterServer(HelperLibrary("register_probe")),
            RegisterServerOutcome::kRaised);
  EXPECT_EQ(test_support::ReadWholeFile(trace_), "registered\n");
}

}  // namespace
