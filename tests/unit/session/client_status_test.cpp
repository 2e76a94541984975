/*
 * Drives ClientStatus over a real status file in a temporary folder and checks what it decides,
 * logs and writes. One object stands for one run of the client: ShouldCheck() takes in the stored
 * values and decides, setters change them, and the destructor writes the file. Tests therefore
 * close a block or drop the pointer before they read the file back. Runs within a test share the
 * fixture's record, clock, run mode and log; the log keeps growing, so a test that wants one run's
 * entries notes its length first.
 */
#include "session/client_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "session_fixture.h"
#include "support/base64.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "xml/document.h"

namespace session {
namespace {

using session_test::SetSlot;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Seconds in a day, 24 * 60 * 60, the unit of the fixture's clock and of the stored postponement.
constexpr int64_t kDay = 86400;

class ClientStatusTest : public testing::Test, public session_test::SessionFixture {
 protected:
  // A frequency of 3 lets the execution count wrap within a few runs. "1.5" is the version
  // reported when nothing newer is known.
  ClientStatusTest() {
    record.check_frequency = 3;
    SetSlot(record.inbuilt_version, "1.5");
  }

  // The caller owns the result and so decides when the file is written, by ending the object's
  // life.
  std::unique_ptr<ClientStatus> NewStatus() {
    return std::make_unique<ClientStatus>(record, log, file_managers, run_context,
                                          folder.path() + sep(), clock);
  }

  // One whole run: ShouldCheck, then the final write.
  bool Run(RunMode mode = RunMode::kStandard) {
    // The mode stays set in the shared run_context after the call, so a later NewStatus() in the
    // same test runs in it too.
    run_context.run_mode = mode;
    // The temporary pointer dies at the end of this statement, after ShouldCheck() has answered,
    // so the file is already written when the caller goes on.
    return NewStatus()->ShouldCheck();
  }

  static std::string sep() { return test_support::IsWindows() ? "\\" : "/"; }
  std::string StatusPath() const { return folder.File(kDefaultStatusFileName); }
  std::string StatusText() const { return ReadWholeFile(StatusPath()); }
  // Replaces the whole file. `body` needs its own tabs and line ends; the root element is added
  // here.
  void WriteStatus(const std::string& body) {
    WriteWholeFile(StatusPath(), "<Configuration>\r\n" + body + "</Configuration>\r\n");
  }
};

// Compares the whole text, so an element written for a value that was never set, such as a
// postponement or a user name, fails the test.
TEST_F(ClientStatusTest, FirstRunChecksAndWritesTheInitialValues) {
  EXPECT_TRUE(Run());
  EXPECT_EQ(StatusText(),
            "<Configuration>\r\n"
            "\t<NumExecutions>1</NumExecutions>\r\n"
            "\t<CheckFrequency>3</CheckFrequency>\r\n"
            "\t<UpdatePostponeTick>1</UpdatePostponeTick>\r\n"
            "</Configuration>\r\n");
}

TEST_F(ClientStatusTest, RecordNamesTheFile) {
  // A bare file name is placed in the same folder as the default one, and path() knows it without
  // ShouldCheck().
  SetSlot(record.status_file, "state.xml");
  EXPECT_EQ(NewStatus()->path(), folder.File("state.xml"));
}

// After the third run the count starts at 1 again, not at 0. The count does not hold a check back:
// ShouldCheck() agrees in all seven runs.
TEST_F(ClientStatusTest, ExecutionCountWrapsAtTheCheckFrequency) {
  std::vector<std::string> counts;
  for (int run = 0; run < 7; ++run) {
    EXPECT_TRUE(Run());
    const std::string text = StatusText();
    // 15 is the length of "<NumExecutions>", so the count runs from there to the next "<".
    const size_t at = text.find("<NumExecutions>") + 15;
    counts.push_back(text.substr(at, text.find('<', at) - at));
  }
  EXPECT_THAT(counts, testing::ElementsAre("1", "2", "3", "1", "2", "3", "1"));
  EXPECT_THAT(LogText(), HasSubstr("\tExecution #:\t3\r\n\tCheck frequency:\t3\r\n"));
}

// The first half checks how values look in the file, the second that a new object gets the same
// ones out of it.
TEST_F(ClientStatusTest, EveryValueRoundTrips) {
  // One of the conditions for NoRepromptForVersion to be written; the others are met by
  // SetServerFound(true), a remote version and a final step that is not reached.
  record.record_offered_version = 1;
  {
    auto status = NewStatus();
    EXPECT_TRUE(status->ShouldCheck());
    status->SetApplicationVersion("3.0");
    status->SetApplicationVersion("");  // never replaces a stored version
    status->SetPostponeBoxState(0);
    status->SetPostpone(true);
    status->SetProxyUser("proxy \xC3\xA9l\xC3\xA8ve");
    status->SetProxyPassword("p&ss<word>");
    status->SetWebsiteUser("site");
    status->SetWebsitePassword("s3cret \xE2\x82\xAC");
    status->SetServerFound(true);
    status->SetRemoteVersion("3.1");
  }
  const std::string text = StatusText();
  EXPECT_THAT(text, HasSubstr("\t<ApplicationVersion>3.0</ApplicationVersion>\r\n"));
  // The file keeps the moment when the postponement ends, not when it began: the clock's time plus
  // 604800 seconds.
  EXPECT_THAT(text, HasSubstr("\t<UpdatePostpone>" + std::to_string(clock.seconds + 7 * kDay) +
                              "</UpdatePostpone>\r\n\t<UpdatePostponeTick>0<"));
  EXPECT_THAT(text, HasSubstr("\t<NoRepromptForVersion>3.1</NoRepromptForVersion>\r\n"));
  // Names are only encoded: Base64 of UTF-16LE.
  EXPECT_THAT(text, HasSubstr("\t<SU>" + support::EncodeBase64(std::string("s\0i\0t\0e\0", 8)) +
                              "</SU>\r\n"));
  // Passwords are neither in the clear nor merely encoded.
  EXPECT_THAT(text, Not(HasSubstr("p&amp;ss")));
  EXPECT_THAT(text, Not(HasSubstr(support::EncodeBase64(std::string("p\0&\0s\0s\0", 8)))));
  EXPECT_THAT(text, HasSubstr("\t<PP>"));
  EXPECT_THAT(text, HasSubstr("\t<SP>"));

  // The file now holds a postponement, which would make a standard run answer false; this mode
  // passes over it.
  run_context.run_mode = RunMode::kCheckNow;
  auto again = NewStatus();
  EXPECT_TRUE(again->ShouldCheck());
  EXPECT_EQ(again->CurrentVersion(), "3.0");
  EXPECT_EQ(again->PostponeBoxState(), 0);
  EXPECT_EQ(again->ProxyUser(), "proxy \xC3\xA9l\xC3\xA8ve");
  EXPECT_EQ(again->ProxyPassword(), "p&ss<word>");
  EXPECT_EQ(again->WebsiteUser(), "site");
  EXPECT_EQ(again->WebsitePassword(), "s3cret \xE2\x82\xAC");
  EXPECT_THAT(LogText(), Not(HasSubstr("s3cret")));
}

// The first row meets all conditions and each other row breaks just one. A flag of 2 counts as not
// set, so the value has to be 1 and not merely non-zero.
TEST_F(ClientStatusTest, NoRepromptNeedsAnOfferedUnfinishedUpdateAndTheRecordFlag) {
  struct Case {
    uint32_t record_flag;
    bool server_found;
    bool final_step;
    std::string remote;
    bool written;
  } cases[] = {
      {1, true, false, "2.0", true},  {2, true, false, "2.0", false},
      {0, true, false, "2.0", false}, {1, false, false, "2.0", false},
      {1, true, true, "2.0", false},  {1, true, false, "", false},
  };
  for (const Case& c : cases) {
    // Removes the element an earlier row may have left. It is also what makes the next object
    // write at all: ShouldCheck() is not called here, and without that call an existing file is
    // kept as it is.
    std::filesystem::remove(std::filesystem::u8path(StatusPath()));
    record.record_offered_version = c.record_flag;
    {
      auto status = NewStatus();
      status->SetServerFound(c.server_found);
      status->SetFinalStepReached(c.final_step);
      status->SetRemoteVersion(c.remote);
    }
    EXPECT_EQ(StatusText().find("NoRepromptForVersion") != std::string::npos, c.written)
        << c.record_flag << c.server_found << c.final_step << c.remote;
  }
}

// The rows run in order over one file, with the clock set anew from the moment of postponing, so
// the first two must leave the postponement in place for the next.
TEST_F(ClientStatusTest, PostponementLastsAWeekInStandardAndBackgroundRuns) {
  const int64_t postponed_at = clock.seconds;
  {
    auto status = NewStatus();
    EXPECT_TRUE(status->ShouldCheck());
    status->SetPostpone(true);
  }
  // The days are those left, rounded down, plus one: after one day six are left and 7 is logged,
  // and at exactly seven days none is left and 1 is logged. The last second still postpones; one
  // second later the check takes place.
  struct Case {
    int64_t later;
    bool checks;
    const char* days;
  } cases[] = {
      {kDay, false, "\tNumber of days postponed:\t7\r\n"},
      {7 * kDay, false, "\tNumber of days postponed:\t1\r\n"},
      {7 * kDay + 1, true, nullptr},
  };
  for (const Case& c : cases) {
    clock.seconds = postponed_at + c.later;
    // The same sentences are logged in each round, so only what this run added may be searched.
    const size_t log_before = LogText().size();
    EXPECT_EQ(Run(RunMode::kCheckBackground), c.checks) << c.later;
    const std::string entries = LogText().substr(log_before);
    EXPECT_THAT(entries, HasSubstr("\t\r\n\tThe user has postponed the last update.\r\n"));
    // The run that finds the postponement over still mentions it, but gives no number of days.
    if (c.days != nullptr) {
      EXPECT_THAT(entries, HasSubstr(std::string(c.days) + "\t\r\n"));
    }
  }
  // Over, so cleared: the next run neither postpones nor logs it.
  EXPECT_THAT(StatusText(), Not(HasSubstr("UpdatePostpone>")));
  const size_t log_before = LogText().size();
  EXPECT_TRUE(Run());
  EXPECT_THAT(LogText().substr(log_before), Not(HasSubstr("postponed")));
}

// Both modes check in spite of the postponement and write it back unchanged.
TEST_F(ClientStatusTest, CheckNowAndSchedulerIgnoreAndKeepAPostponement) {
  WriteStatus("\t<NumExecutions>1</NumExecutions>\r\n\t<UpdatePostpone>" +
              std::to_string(clock.seconds + kDay) + "</UpdatePostpone>\r\n");
  for (const RunMode mode : {RunMode::kCheckNow, RunMode::kScheduler}) {
    EXPECT_TRUE(Run(mode));
    EXPECT_THAT(StatusText(), HasSubstr("<UpdatePostpone>" + std::to_string(clock.seconds + kDay)));
  }
  // What was kept still takes effect: the next standard run is held back by it.
  EXPECT_FALSE(Run(RunMode::kStandard));
}

TEST_F(ClientStatusTest, PostponementTimesStayReadableAfter2038) {
  // 0x7FFFFFFF is the last second a signed 32-bit time can hold. The clock starts ten days beyond
  // it, so the stored end, a week later, would be misread if it passed through 32 bits.
  clock.seconds = 0x7FFFFFFFLL + 10 * kDay;
  {
    auto status = NewStatus();
    status->SetPostpone(true);
  }
  clock.seconds += kDay;
  // One day has gone by and six are left, which is logged as 7 like in the week test above.
  EXPECT_FALSE(Run());
  EXPECT_THAT(LogText(), HasSubstr("\tNumber of days postponed:\t7\r\n"));
}

// A file that is refused says why below the path: too large (and read no further than the
// limit), or the parser's reason.
TEST_F(ClientStatusTest, RefusedFileSaysWhy) {
  // Lowers the limit for as long as this object lives, so a file of 2000 bytes is enough to reach
  // it.
  test_support::ScopedEnvironment limit(xml::kDocumentSizeLimitVariable, "2000");
  // The rows pad this with spaces after the root element, where XML allows them. The file thus
  // stays valid at 2000 and at 2001 bytes, and size is all that separates the two.
  const std::string valid = "<Configuration><NumExecutions>2</NumExecutions></Configuration>";
  const struct {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"at the limit", valid + std::string(2000 - valid.size(), ' '), nullptr},
      {"over the limit", valid + std::string(2001 - valid.size(), ' '),
       "larger than 2000 bytes, the most the update client reads (VELLORO_MAX_DOCUMENT_SIZE)"},
      {"not XML", "NumExecutions=4", "the XML parser refused it: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(StatusPath(), c.content);
    const size_t log_before = LogText().size();
    // A null reason marks the row that is accepted. A file that is refused also stops the check.
    EXPECT_EQ(Run(), c.reason == nullptr);
    const std::string entries = LogText().substr(log_before);
    if (c.reason != nullptr) {
      // For the parser's own reason the row holds just the words before it, as the rest is the
      // parser's text.
      EXPECT_THAT(entries, HasSubstr("\tUnable to read config file:\t" + StatusPath() +
                                     "\r\n\tReason:\t" + c.reason));
    } else {
      EXPECT_THAT(entries, Not(HasSubstr("Reason")));
    }
  }
}

// Separates files that cannot be parsed, which stop the check and are replaced by initial values,
// from files that parse but hold unusable values, which do not.
TEST_F(ClientStatusTest, MalformedFiles) {
  struct Case {
    const char* name;
    std::string content;
    bool checks;
    const char* written_count;  // NumExecutions after the run
  } cases[] = {
      {"not XML", "NumExecutions=4", false, "1"},
      {"empty", "", false, "1"},
      {"cut off", "<Configuration>\r\n\t<NumExecutions>2</NumExec", false, "1"},
      {"other root", "<Settings><NumExecutions>2</NumExecutions></Settings>", true, "2"},
      {"non-numeric count", "<Configuration><NumExecutions>many</NumExecutions></Configuration>",
       true, "1"},
      {"non-numeric postponement",
       "<Configuration><NumExecutions>1</NumExecutions>"
       "<UpdatePostpone>soon</UpdatePostpone></Configuration>",
       true, "2"},
      {"negative count", "<Configuration><NumExecutions>-5</NumExecutions></Configuration>", true,
       "-4"},
  };
  for (const Case& c : cases) {
    WriteWholeFile(StatusPath(), c.content);
    const size_t log_before = LogText().size();
    EXPECT_EQ(Run(), c.checks) << c.name;
    const std::string entries = LogText().substr(log_before);
    // Holds in both directions: the message must be there when the check is refused and must be
    // missing when it is not.
    EXPECT_EQ(entries.find("\tUnable to read config file:\t" + StatusPath() + "\r\n") !=
                  std::string::npos,
              !c.checks)
        << c.name;
    EXPECT_THAT(StatusText(), HasSubstr(std::string("<NumExecutions>") + c.written_count + "<"))
        << c.name;
    // The closing bracket in the pattern keeps it from matching UpdatePostponeTick, which is
    // written without a postponement too.
    EXPECT_THAT(StatusText(), Not(HasSubstr("UpdatePostpone>"))) << c.name;
  }
}

TEST_F(ClientStatusTest, TestModeNeitherReadsNorWrites) {
  // Reading this would make ShouldCheck() answer false and log a complaint, so the file shows both
  // that it was not read and, by its text, that it was not written.
  WriteWholeFile(StatusPath(), "not XML");
  {
    run_context.run_mode = RunMode::kTest;
    auto status = NewStatus();
    EXPECT_TRUE(status->ShouldCheck());
    status->SetApplicationVersion("9.0");
  }
  EXPECT_EQ(StatusText(), "not XML");
  EXPECT_THAT(LogText(), Not(HasSubstr("Unable to read")));
}

// Without ShouldCheck() the object does not know the stored values, and writing would replace the
// count of 2 with its own initial one.
TEST_F(ClientStatusTest, RunEndingBeforeTheCheckKeepsAnExistingFile) {
  WriteStatus("\t<NumExecutions>2</NumExecutions>\r\n");
  const std::string before = StatusText();
  // The object is a temporary and is gone at the end of this line, so the file can be compared
  // right after it.
  NewStatus()->SetApplicationVersion("9.0");
  EXPECT_EQ(StatusText(), before);
  // Without a file there is nothing to keep.
  std::filesystem::remove(std::filesystem::u8path(StatusPath()));
  // Destroying the object is what writes; with no file in the way the initial count of 1 appears.
  NewStatus().reset();
  EXPECT_THAT(StatusText(), HasSubstr("<NumExecutions>1<"));
}

TEST_F(ClientStatusTest, CurrentVersionPrefersTheNewerMainExecutable) {
  // The built client serves as the main executable because its version is known here from the
  // build's own macros.
  const std::string client =
      test_support::ProgramPath(test_support::BuildFolder(), "velloro-client");
  const std::string main_name = test_support::IsWindows() ? "Main.exe" : "main-app";
  std::filesystem::copy_file(std::filesystem::u8path(client),
                             std::filesystem::u8path(folder.File(main_name)));
  const std::string client_version =
      VELLORO_VERSION_PATCH == 0 && VELLORO_VERSION_BUILD == 0
          ? std::to_string(VELLORO_VERSION_MAJOR) + "." + std::to_string(VELLORO_VERSION_MINOR)
          : std::to_string(VELLORO_VERSION_MAJOR) + "." + std::to_string(VELLORO_VERSION_MINOR) +
                "." + std::to_string(VELLORO_VERSION_PATCH) + "." +
                std::to_string(VELLORO_VERSION_BUILD);
  SetSlot(record.main_executable, main_name);

  // A stored version other than "0" wins without a comparison. Otherwise the newer of the inbuilt
  // version and the executable's is taken, and it is explained in the log only when the
  // executable's wins. The rows need the client's version to lie between 0.9 and 99.0.
  struct Case {
    std::string stored;  // ApplicationVersion in the file
    std::string inbuilt;
    std::string expected;
    bool explained;
  } cases[] = {
      {"", "0.9", client_version, true},
      {"0", "0.9", client_version, true},
      {"0", "99.0", "99.0", false},
      {"3.0", "0.9", "3.0", false},  // the last update's version wins
  };
  for (const Case& c : cases) {
    SetSlot(record.inbuilt_version, c.inbuilt);
    WriteStatus(
        c.stored.empty() ? "" : "\t<ApplicationVersion>" + c.stored + "</ApplicationVersion>\r\n");
    const size_t log_before = LogText().size();
    auto status = NewStatus();
    ASSERT_TRUE(status->ShouldCheck());
    EXPECT_EQ(status->CurrentVersion(), c.expected) << c.stored << " " << c.inbuilt;
    // Asked a second time on purpose: the answer must not change, and the search below makes sure
    // that the explanation was not logged again.
    EXPECT_EQ(status->CurrentVersion(), c.expected);
    const std::string entries = LogText().substr(log_before);
    const std::string explanation = "\t\r\n\tInbuilt version is " + c.inbuilt + ", but " +
                                    main_name + " version is " + client_version +
                                    ".\r\n\tAssuming current application version should be " +
                                    client_version + ".\r\n";
    const size_t first = entries.find(explanation);
    EXPECT_EQ(first != std::string::npos, c.explained) << entries;
    if (first != std::string::npos) {
      EXPECT_EQ(entries.find(explanation, first + 1), std::string::npos) << "logged twice";
    }
  }
}

// Neither a status file nor a main executable is set up, so the constructor's "1.5" is all there
// is to go by. The version offered by the server is kept apart from it.
TEST_F(ClientStatusTest, VersionWithoutMainExecutableIsTheInbuiltOne) {
  auto status = NewStatus();
  EXPECT_EQ(status->CurrentVersion(), "1.5");
  status->SetRemoteVersion("1.6");
  EXPECT_EQ(status->RemoteVersion(), "1.6");
}

}  // namespace
}  // namespace session
