// Execution items started for real: the exec_probe helper records every start with its
// arguments, so each case shows what the shell was really asked to run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "items/directory_tags.h"
#include "items/download_execute.h"
#include "items/download_items.h"
#include "items/phases.h"
#include "platform/process_finder.h"
#include "support/clock.h"
#include "support/close_probes.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "unit/items/item_test_fixture.h"

namespace items {
namespace {

using items_test::Escaped;
using items_test::LogLines;
using Record = std::vector<std::string>;

// The command is escaped because it may hold double quotes and angle brackets, which would break
// the attribute. Without `wait` the attribute is left out, not set to False.
std::string ExecElement(const std::string& command, bool wait = false) {
  return "<Execute Name=\"" + Escaped(command) + "\"" + (wait ? " WaitForProcess=\"True\"" : "") +
         "/>";
}

std::string Welcome(const std::string& items) {
  return "<RunAt Name=\"OnWelcomeScreen\">" + items + "</RunAt>";
}

class ExecuteItemsTest : public items_test::ItemTest {
 protected:
  // A fresh copy of the probe; its full path.
  std::string Probe(const std::string& folder = {}) {
    // MakeCopy returns the bare file name, so the folder is joined on afterwards: by `probes_` for
    // its own folder, here for a given one.
    const std::string name = probes_.MakeCopy("exec", folder, "exec_probe");
    return folder.empty() ? probes_.PathOf(name) : test_support::JoinPath(folder, name);
  }

  static std::string FileName(const std::string& path) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps round to 0, so a bare name
    // comes back whole.
    return path.substr(path.find_last_of("/\\") + 1);
  }

  // Reads the Execute section and fires `phase` once.
  void Fire(const std::string& section, const support::Clock& clock,
            const std::string& phase = kOnWelcomeScreen) {
    DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock);
    items.ReadAll(Document("<Velloro><Execute>" + section + "</Execute></Velloro>"));
    (void)items.RunPhase(phase);
  }

  // One record per line, its fields split at tabs, so an argument such as "b c" stays in one
  // piece. The file is read afresh at each call, because a started program may still be writing to
  // it.
  [[nodiscard]] std::vector<Record> Records() const {
    std::vector<Record> records;
    std::istringstream lines(test_support::ReadWholeFile(records_file_));
    for (std::string line; std::getline(lines, line);) {
      Record record;
      std::istringstream fields(line);
      for (std::string field; std::getline(fields, field, '\t');)
        record.push_back(field);
      records.push_back(record);
    }
    return records;
  }

  // The records once there are `count` of them (30 seconds at most).
  [[nodiscard]] std::vector<Record> AwaitRecords(size_t count) const {
    // A program that is not waited for may write its record after RunPhase has returned, so the
    // file is polled every 20 ms. The deadline uses steady_clock since the time of TestClock
    // stands still. When it passes, the records found so far are returned and the caller's
    // comparison fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<Record> records = Records();
    while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      records = Records();
    }
    return records;
  }

  // A missing file is no error for remove, so this may be called before anything was recorded.
  void ForgetRecords() { std::filesystem::remove(std::filesystem::u8path(records_file_)); }

  test_support::CloseProbes probes_;
  // Must stay above `records_`, which is initialised from it: members are built in the order of
  // their declaration.
  const std::string records_file_ = folder_.File("probe-records.txt");
  // Tells the started probes where to write, for as long as the test object lives.
  test_support::ScopedEnvironment records_{"VELLORO_EXEC_PROBE_LOG", records_file_};
};

struct SplitCase {
  const char* label;
  std::string command;
  // The program as logged.
  std::string program;
  // The arguments the probe gets; none when the program is reported missing.
  std::optional<std::vector<std::string>> arguments;
};

TEST_F(ExecuteItemsTest, CommandTextsAreSplitAtTheirQuotes) {
  const std::string probe = Probe();
  const std::string cut = probe.substr(0, probe.size() - 1);
  std::string backslashed = probe;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  using Arguments = std::vector<std::string>;
  const std::vector<SplitCase> cases = {
      {"no quotes", probe, probe, Arguments{}},
      {"separator and parameters", probe + " '/quiet now'", probe, Arguments{"/quiet", "now"}},
      {"quotes of the command line inside, text after the closing quote ignored",
       probe + " 'a \"b c\" d' ignored", probe, Arguments{"a", "b c", "d"}},
      {"the character before the quote goes, whatever it is", probe + "x'one'", probe,
       Arguments{"one"}},
      {"no separator costs the program its last character", probe + "'one'", cut, std::nullopt},
      {"one quote only: the whole text is the program", probe + " 'one", probe + " 'one",
       std::nullopt},
      // Linux takes "\" in a path written for Windows as its own separator.
      {"backslashes in the path", backslashed, backslashed, Arguments{}},
  };
  for (const SplitCase& test : cases) {
    SCOPED_TRACE(test.label);
    ForgetRecords();
    test_support::FakeClock clock;
    const size_t mark = LogMark();
    Fire(Welcome(ExecElement(test.command)), clock);
    if (test.arguments) {
      Record expected = {"start", FileName(probe)};
      expected.insert(expected.end(), test.arguments->begin(), test.arguments->end());
      EXPECT_EQ(AwaitRecords(1), std::vector<Record>{expected});
      EXPECT_EQ(LogSince(mark), LogLines({"Execute file: " + test.program + " OnWelcomeScreen"}));
      EXPECT_TRUE(clock.Sleeps().empty());
    } else {
      const std::string& missing = test.program;
      EXPECT_EQ(LogSince(mark),
                LogLines({"Execute file: " + missing + " OnWelcomeScreen",
                          "Delay: Exe missing:\t" + missing, "Delay: Exe missing:\t" + missing,
                          "Error: Exe missing:\t" + missing}));
      EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{500, 500}));
      EXPECT_TRUE(Records().empty());
    }
  }
}

TEST_F(ExecuteItemsTest, ProgramThatAppearsWithinTheDelaysIsStarted) {
  const std::string next = Probe();
  test_support::ScopedTempFolder stash;
  // 0: never appears, and the next entry still runs.
  for (size_t appears_after : {1u, 2u, 0u}) {
    SCOPED_TRACE(appears_after);
    ForgetRecords();
    const std::string late_name = FileName(Probe(stash.path()));
    const std::string late = folder_.File(late_name);
    test_support::FakeClock clock;
    clock.on_sleep = [&](size_t sleep) {
      if (sleep == appears_after)
        std::filesystem::copy_file(std::filesystem::u8path(stash.File(late_name)),
                                   std::filesystem::u8path(late));
    };
    const size_t mark = LogMark();
    Fire(Welcome(ExecElement(late + " 'late'") + ExecElement(next + " 'next'")), clock);

    std::vector<std::string> lines = {"Execute file: " + late + " OnWelcomeScreen"};
    const size_t delays = appears_after == 0 ? 2 : appears_after;
    for (size_t i = 0; i < delays; ++i)
      lines.push_back("Delay: Exe missing:\t" + late);
    if (appears_after == 0)
      lines.push_back("Error: Exe missing:\t" + late);
    lines.push_back("Execute file: " + next + " OnWelcomeScreen");
    std::string expected_log;
    for (const std::string& line : lines)
      expected_log += LogLines({line});
    EXPECT_EQ(LogSince(mark), expected_log);
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(delays, 500));

    std::vector<Record> records = AwaitRecords(appears_after == 0 ? 1 : 2);
    std::vector<Record> expected = {{"start", FileName(next), "next"}};
    if (appears_after != 0)
      expected.push_back({"start", late_name, "late"});
    std::sort(records.begin(), records.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected);
  }
}

TEST_F(ExecuteItemsTest, PhaseRunsItsOwnProgramsInReadingOrderWaitingForEach) {
  const std::string probe = Probe();
  const std::string name = FileName(probe);
  test_support::ScopedEnvironment linger("VELLORO_EXEC_PROBE_LINGER_MS", "300");
  test_support::FakeClock clock;
  clock.real = true;
  DownloadItems items(system_info_, log_, file_managers_, client_paths_, clock);
  items.ReadAll(Document("<Velloro><Execute>" + ExecElement(probe + " 'outside'", true) +
                         Welcome(ExecElement(probe + " 'first'", true)) +
                         "<RunAt Name=\"OnUpdateFilesReadyScreen\">" +
                         ExecElement(probe + " 'other'", true) + "</RunAt>" +
                         Welcome(ExecElement(probe + " 'second'", true)) + "</Execute></Velloro>"));
  const size_t mark = LogMark();
  (void)items.RunPhase("");
  (void)items.RunPhase("onwelcomescreen");
  EXPECT_EQ(LogSince(mark), "");

  (void)items.RunPhase(kOnWelcomeScreen);
  // Each program ended before the next started, and the last before the phase returned.
  EXPECT_EQ(
      Records(),
      (std::vector<Record>{
          {"start", name, "first"}, {"end", name}, {"start", name, "second"}, {"end", name}}));
  const std::string started =
      LogLines({"Execute file: " + probe + " OnWelcomeScreen", "Waiting for process to finish"});
  EXPECT_EQ(LogSince(mark), started + started);
  EXPECT_GT(clock.SleptMs(), 0u);
  EXPECT_LT(clock.SleptMs(), 2 * kProcessWaitLimitMs);
}

TEST_F(ExecuteItemsTest, WaitEndsAfterThirtySecondsOnTheClock) {
  const std::string probe = Probe();
  test_support::ScopedEnvironment linger("VELLORO_EXEC_PROBE_LINGER_MS", "60000");
  for (bool wait : {true, false}) {
    SCOPED_TRACE(wait);
    ForgetRecords();
    test_support::FakeClock clock;
    const size_t mark = LogMark();
    Fire(Welcome(ExecElement(probe + " 'long'", wait)), clock);
    std::string expected = LogLines({"Execute file: " + probe + " OnWelcomeScreen"});
    if (wait)
      expected += LogLines({"Waiting for process to finish"});
    EXPECT_EQ(LogSince(mark), expected);
    EXPECT_EQ(clock.SleptMs(), wait ? kProcessWaitLimitMs : 0u);
    // The program runs on after the wait; the probes' cleanup ends it.
    EXPECT_EQ(AwaitRecords(1), (std::vector<Record>{{"start", FileName(probe), "long"}}));
  }
}

TEST_F(ExecuteItemsTest, StartTheSystemRefusesIsPassedOverWithoutABox) {
  // Windows would show an error box for it, which nobody may be there to close.
  const std::string refused = folder_.File("not_a_program.exe");
  test_support::WriteWholeFile(refused, "This is text, not a program.\r\n");
  const std::string probe = Probe();
  test_support::FakeClock clock;
  const size_t mark = LogMark();
  Fire(Welcome(ExecElement(refused + " 'x'", true) + ExecElement(probe + " 'after'")), clock);
  EXPECT_EQ(AwaitRecords(1), (std::vector<Record>{{"start", FileName(probe), "after"}}));
  EXPECT_EQ(LogSince(mark), LogLines({"Execute file: " + refused + " OnWelcomeScreen",
                                      "Waiting for process to finish",
                                      "Execute file: " + probe + " OnWelcomeScreen"}));
  EXPECT_TRUE(clock.Sleeps().empty()) << "no process to wait for";
}

// A folder made below another, removed with its content at the end.
class ScopedSubfolder {
 public:
  // A folder that already exists is accepted, and the destructor then removes it with whatever it
  // held, so the name has to be one that nothing else uses.
  ScopedSubfolder(const std::string& parent, const std::string& name)
      : path_(test_support::JoinPath(parent, name)) {
    std::filesystem::create_directories(std::filesystem::u8path(path_));
  }
  // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
  // stays behind silently.
  ~ScopedSubfolder() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
  }
  // A copy would remove the folder while the other object still relies on it.
  ScopedSubfolder(const ScopedSubfolder&) = delete;
  ScopedSubfolder& operator=(const ScopedSubfolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(ExecuteItemsTest, ProgramFilesTagLocatesTheProgramAndStaysLiteralInParameters) {
  // Linux: the tag's folder is a scratch folder; Windows: the prefix's own program files.
  test_support::ScopedTempFolder program_files;
  std::optional<test_support::ScopedEnvironment> redirect;
  if (!test_support::IsWindows())
    redirect.emplace("VELLORO_DIR_PROGRAMFILES", program_files.path());
  const std::string folder = TranslateDirTag("<ProgramFilesDir>", client_paths_);
  ASSERT_FALSE(folder.empty());
  const std::string sub = "VelloroExec" + FileName(folder_.path());
  const ScopedSubfolder installed(folder, sub);
  const std::string name = FileName(Probe(installed.path()));
  test_support::FakeClock clock;
  const size_t mark = LogMark();
  Fire(Welcome(ExecElement("<ProgramFilesDir>\\" + sub + "\\" + name + " '<ProgramFilesDir> x'")),
       clock);
  EXPECT_EQ(AwaitRecords(1), (std::vector<Record>{{"start", name, "<ProgramFilesDir>", "x"}}));
  EXPECT_EQ(LogSince(mark),
            LogLines({"Execute file: " + test_support::JoinPath(installed.path(), name) +
                      " OnWelcomeScreen"}));
  // The program has ended by itself; nothing of it may hold the folder.
  const platform::ProcessFinder finder;
  const std::string path = test_support::JoinPath(installed.path(), name);
  for (int i = 0; i < 500 && finder.FindProcess(path).IsOpen(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace items
