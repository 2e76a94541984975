// Service items against a real service: under Windows the test_service helper installed in the
// test's prefix, on Linux a unit of the systemctl stand-in (support/test_service.h).

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "items/download_items.h"
#include "items/download_service.h"
#include "log/system_error_text.h"
#include "platform/service_control.h"
#include "support/clock.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/test_service.h"
#include "unit/items/item_test_fixture.h"

namespace items {
namespace {

using items_test::Escaped;
using items_test::LogLines;
using test_support::TestService;
using test_support::TestServiceState;

constexpr uint32_t kErrorServiceDoesNotExist = 1060;
constexpr uint32_t kErrorAccessDenied = 5;

// Fills the place the other tests give to client_paths_, answering every request with an empty
// string.
std::string NoTranslation(std::string_view) {
  return std::string();
}

// One row of an action table: the word put in the document and the state the service must reach
// before the next row runs.
struct Step {
  std::string action;
  TestServiceState state;  // once the service has settled
};

class ServiceItemsTest : public items_test::ItemTest {
 protected:
  // One RunAt per step, named after its number, each with one item on `service`.
  static std::string ServiceDocument(const std::string& service,
                                     const std::vector<std::string>& actions) {
    // For service "svc" and the actions "start" and "stop" this gives RunAt "step0" with start and
    // RunAt "step1" with stop, so a test runs action i alone with RunPhase("step" + i).
    std::string xml = "<Velloro><ServiceManager>";
    for (size_t i = 0; i < actions.size(); ++i) {
      // Both values go through Escaped, so a name or action holding a quote or an ampersand cannot
      // break the attribute.
      xml += "<RunAt Name=\"step" + std::to_string(i) + "\"><Execute Name=\"" + Escaped(service) +
             "\" Action=\"" + Escaped(actions[i]) + "\"/></RunAt>";
    }
    return xml + "</ServiceManager></Velloro>";
  }

  // The line logged ahead of an action, whether or not it succeeds. Managing("stop", "svc") is a
  // tab, "Managing service:", a tab, "stop, svc" and a line end.
  static std::string Managing(const std::string& action, const std::string& service) {
    return LogLines({"Managing service:\t" + action + ", " + service});
  }

  static uint32_t MissingServiceError() {
    // The Windows service manager has its own code for an unknown service, while the Linux manager
    // reports errno values.
    return test_support::IsWindows() ? kErrorServiceDoesNotExist : static_cast<uint32_t>(ENOENT);
  }
};

TEST_F(ServiceItemsTest, ActionWordsControlTheServiceWhateverTheirLetterCase) {
  TestService service;
  ASSERT_TRUE(service.installed());
  const std::vector<Step> steps = {
      {"start", TestServiceState::kRunning},    {"PAUSE", TestServiceState::kPaused},
      {"resume", TestServiceState::kRunning},   {"Pause", TestServiceState::kPaused},
      {"continue", TestServiceState::kRunning}, {"STOP", TestServiceState::kStopped},
      {"Start", TestServiceState::kRunning},    {"stop", TestServiceState::kStopped},
  };
  std::vector<std::string> actions;
  for (const Step& step : steps)
    actions.push_back(step.action);
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(Document(ServiceDocument(service.name(), actions)));
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].action);
    const size_t mark = LogMark();
    (void)items.RunPhase("step" + std::to_string(i));
    EXPECT_EQ(LogSince(mark), Managing(steps[i].action, service.name()));
    EXPECT_TRUE(service.WaitForState(steps[i].state));
  }
  EXPECT_EQ(service.Events(), (std::vector<std::string>{"start", "pause", "continue", "pause",
                                                        "continue", "stop", "start", "stop"}));
  EXPECT_TRUE(clock_.Sleeps().empty());
}

TEST_F(ServiceItemsTest, RestartWaitsForTheStopBeforeItStartsAgain) {
  // A stop that takes a while: a start requested at once would be refused.
  TestService service(test_support::StopSpeed::kSlow);
  ASSERT_TRUE(service.installed());
  // The waits last for real on Windows, where a real service takes its time.
  test_support::FakeClock clock;
  clock.real = test_support::IsWindows();
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock);
  items.ReadAll(Document(ServiceDocument(service.name(), {"restart", "Restart"})));

  // Stopped: nothing to wait for, the start alone does it.
  (void)items.RunPhase("step0");
  EXPECT_TRUE(service.WaitForState(TestServiceState::kRunning));
  EXPECT_TRUE(clock.Sleeps().empty());

  const size_t mark = LogMark();
  (void)items.RunPhase("step1");
  EXPECT_EQ(LogSince(mark), Managing("Restart", service.name()));
  EXPECT_TRUE(service.WaitForState(TestServiceState::kRunning));
  EXPECT_EQ(service.Events(), (std::vector<std::string>{"start", "stop", "start"}));
  ASSERT_FALSE(clock.Sleeps().empty());
  EXPECT_EQ(clock.Sleeps()[0], kRestartStopStepMs);
  EXPECT_LT(clock.SleptMs(), kRestartStopLimitMs);
  if (!test_support::IsWindows()) {
    // The stand-in shows the unit stopping to three queries.
    EXPECT_EQ(clock.Sleeps().size(), 3u);
  }
}

TEST_F(ServiceItemsTest, RestartStartsAnywayAfterThirtySecondsOfWaiting) {
  TestService service(test_support::StopSpeed::kVerySlow);
  ASSERT_TRUE(service.installed());
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(Document(ServiceDocument(service.name(), {"start", "restart"})));
  (void)items.RunPhase("step0");
  ASSERT_TRUE(service.WaitForState(TestServiceState::kRunning));

  (void)items.RunPhase("step1");
  EXPECT_EQ(clock_.Sleeps(),
            std::vector<uint32_t>(kRestartStopLimitMs / kRestartStopStepMs, kRestartStopStepMs));
  // The start came while the service was still stopping, and was refused without a word.
  EXPECT_EQ(service.State(), TestServiceState::kStopPending);
  EXPECT_EQ(service.Events(), (std::vector<std::string>{"start", "stop"}));
}

TEST_F(ServiceItemsTest, OnlyAServiceThatCannotBeOpenedIsReported) {
  TestService service;
  ASSERT_TRUE(service.installed());
  // Derived from the installed service's name, so it is well formed and fails for being unknown,
  // not for its spelling.
  const std::string missing = service.name() + "Missing";
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(Document(ServiceDocument(missing, {"stop"})));
  size_t mark = LogMark();
  (void)items.RunPhase("step0");
  // The managing line comes first even though the service cannot be opened; the failure and the
  // system's text for the error follow as two more lines.
  EXPECT_EQ(LogSince(mark), Managing("stop", missing) +
                                LogLines({"Service action failed!",
                                          clientlog::SystemErrorText(MissingServiceError())}));

  // A word of no action opens the service and does nothing else; a refused control (pausing a
  // stopped service) passes silently.
  DownloadItems others(system_info_, log_, file_managers_, client_paths_, clock_);
  // The service was installed but not started in this test, so the pause meets a stopped service.
  others.ReadAll(Document(ServiceDocument(service.name(), {"bounce", "pause"})));
  mark = LogMark();
  (void)others.RunPhase("step0");
  (void)others.RunPhase("step1");
  // Two managing lines and no failure lines: the exact comparison is what proves the silence.
  EXPECT_EQ(LogSince(mark), Managing("bounce", service.name()) + Managing("pause", service.name()));
  EXPECT_EQ(service.State(), TestServiceState::kStopped);
  EXPECT_TRUE(service.Events().empty());
}

TEST_F(ServiceItemsTest, ManagerIsOpenedOnFirstUseAndKept) {
  TestService service;
  ASSERT_TRUE(service.installed());
  int opened = 0;
  // This constructor form takes the function that opens the manager, which lets the test count the
  // openings while still using the real manager.
  DownloadItems items(system_info_, log_, file_managers_, NoTranslation, clock_, [&opened] {
    ++opened;
    return platform::OpenLocalServiceManager();
  });
  items.ReadAll(Document(ServiceDocument(service.name(), {"start", "stop"})));
  // Reading the document must not open the manager, so a document whose service phases are not run
  // needs no access to it.
  EXPECT_EQ(opened, 0);
  (void)items.RunPhase("step0");
  ASSERT_TRUE(service.WaitForState(TestServiceState::kRunning));
  (void)items.RunPhase("step1");
  // Two actions ran, yet the opener was called once: the second action used the manager the first
  // had opened.
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(service.WaitForState(TestServiceState::kStopped));

  // A manager that cannot be opened is asked for again by the next action.
  int refused = 0;
  // A null manager with an error code is how an opener reports failure; the code is what the log
  // then explains.
  DownloadItems locked(system_info_, log_, file_managers_, NoTranslation, clock_, [&refused] {
    ++refused;
    return platform::ServiceManagerOpening{nullptr, kErrorAccessDenied};
  });
  locked.ReadAll(Document(ServiceDocument(service.name(), {"start", "start"})));
  const size_t mark = LogMark();
  (void)locked.RunPhase("step0");
  (void)locked.RunPhase("step1");
  const std::string failed =
      Managing("start", service.name()) +
      LogLines({"Service action failed!", clientlog::SystemErrorText(kErrorAccessDenied)});
  // The same three lines twice: the failure of the first action neither stops the second nor is
  // remembered in place of a new attempt.
  EXPECT_EQ(LogSince(mark), failed + failed);
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(service.State(), TestServiceState::kStopped);
}

TEST_F(ServiceItemsTest, ExecutionItemsOfAPhaseRunBeforeItsServiceItems) {
  TestService service;
  ASSERT_TRUE(service.installed());
  const std::string nowhere = folder_.File("nowhere.exe");
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  // The ServiceManager part stands before the Execute part, so the order checked below cannot come
  // from the order in the document.
  items.ReadAll(Document(
      "<Velloro><ServiceManager><RunAt Name=\"OnUpdateFilesReadyScreen\"><Execute Name=\"" +
      Escaped(service.name()) +
      "\" Action=\"start\"/></RunAt></ServiceManager>"
      "<Execute><RunAt Name=\"OnUpdateFilesReadyScreen\"><Execute Name=\"" +
      Escaped(nowhere) + "\"/></RunAt></Execute></Velloro>"));
  const size_t mark = LogMark();
  (void)items.RunPhase("OnUpdateFilesReadyScreen");
  // The missing program is logged twice as a delay and once as an error, and all of that precedes
  // the service line. Its failure does not keep the service item from running.
  EXPECT_EQ(LogSince(mark),
            LogLines({"Execute file: " + nowhere + " OnUpdateFilesReadyScreen",
                      "Delay: Exe missing:\t" + nowhere, "Delay: Exe missing:\t" + nowhere,
                      "Error: Exe missing:\t" + nowhere}) +
                Managing("start", service.name()));
  EXPECT_TRUE(service.WaitForState(TestServiceState::kRunning));
}

// What the Linux manager asks systemctl: never through a shell, never waiting for a job or a
// password, and a name from the document never read as an option.
TEST_F(ServiceItemsTest, SystemctlCommandLines) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "systemctl is the Linux manager";
  TestService service;
  ASSERT_TRUE(service.installed());
  // The service's plain name gets this suffix on its way to systemctl.
  const std::string unit = service.name() + ".service";
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock_);
  items.ReadAll(Document(ServiceDocument(service.name(), {"start", "pause", "continue", "stop"})));
  for (int i = 0; i < 4; ++i)
    (void)items.RunPhase("step" + std::to_string(i));
  using Call = std::vector<std::string>;
  // Opening a service is a query for its LoadState. It is repeated before every action, as the
  // manager is kept but the service is opened anew.
  const Call open = {"--no-pager", "--no-ask-password", "--property=LoadState", "show", "--", unit};
  // Start and stop carry --no-block so that they return without waiting for the job; freeze and
  // thaw are sent without it. The "--" ends the options, so what follows is read as a unit name.
  EXPECT_EQ(service.SystemctlCalls(),
            (std::vector<Call>{
                open,
                {"--no-pager", "--no-ask-password", "--no-block", "start", "--", unit},
                open,
                {"--no-pager", "--no-ask-password", "freeze", "--", unit},
                open,
                {"--no-pager", "--no-ask-password", "thaw", "--", unit},
                open,
                {"--no-pager", "--no-ask-password", "--no-block", "stop", "--", unit},
            }));

  // A name with a unit suffix keeps it; names that are no unit names never reach systemctl.
  DownloadItems named(system_info_, log_, file_managers_, client_paths_, clock_);
  named.ReadAll(Document(ServiceDocument(unit, {"start"})));
  (void)named.RunPhase("step0");
  // The last call names the unit exactly as given; a suffix added blindly would have produced
  // ".service.service".
  EXPECT_EQ(service.SystemctlCalls().back(),
            (Call{"--no-pager", "--no-ask-password", "--no-block", "start", "--", unit}));
  // Counted before the odd names are tried, so an unchanged count at the end proves that none of
  // them led to a call, not even the opening query.
  const size_t calls = service.SystemctlCalls().size();
  // A leading dash, a space, a semicolon and an empty name: one case for each way a name can fail
  // to be a unit name.
  for (const std::string& name : {std::string("--host=elsewhere"), std::string("a b"),
                                  std::string("x;reboot"), std::string()}) {
    SCOPED_TRACE(name);
    DownloadItems odd(system_info_, log_, file_managers_, client_paths_, clock_);
    odd.ReadAll(Document(ServiceDocument(name, {"stop"})));
    const size_t mark = LogMark();
    (void)odd.RunPhase("step0");
    // A rejected name is reported like a service that cannot be opened, with EINVAL as the error.
    EXPECT_EQ(LogSince(mark),
              Managing("stop", name) +
                  LogLines({"Service action failed!", clientlog::SystemErrorText(EINVAL)}));
  }
  EXPECT_EQ(service.SystemctlCalls().size(), calls);
}

TEST_F(ServiceItemsTest, LinuxManagerNeedsARunnableSystemctl) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "systemctl is the Linux manager";
  // Must stay alive until the manager has been opened, since it names the program the manager
  // looks for, here a file absent from the scratch folder.
  const test_support::ScopedEnvironment nowhere("VELLORO_SYSTEMCTL", folder_.File("no-systemctl"));
  const platform::ServiceManagerOpening opening = platform::OpenLocalServiceManager();
  // The missing program shows when the manager is opened, before any service is named.
  EXPECT_EQ(opening.manager, nullptr);
  EXPECT_EQ(opening.error, static_cast<uint32_t>(ENOENT));
}

}  // namespace
}  // namespace items
