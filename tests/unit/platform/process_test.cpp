/*
 * Starts a small helper program as a child process and checks what the parent sees of it: exit
 * codes, arguments, time-outs, forced ends, failed starts and moves. The helper takes an exit
 * code, then a run time in milliseconds, then a file to which it writes its remaining arguments,
 * each ended by a NUL. The later tests start no process: they compare quoted and split command
 * lines with fixed texts, and then check that splitting undoes quoting.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

using platform::ChildProcess;

std::string HelperPath() {
  return test_support::ProgramPath(test_support::TestProgramsFolder(), "exit_code");
}

// NUL can stand as the end mark because no argument can contain one. Empty parts are kept and
// bytes after the last NUL are dropped, so "a", NUL, NUL, "b" gives "a" and "".
std::vector<std::string> SplitAtNul(const std::string& bytes) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    parts.push_back(bytes.substr(start, end - start));
  }
  return parts;
}

TEST(ChildProcessTest, ExitCodesPassThrough) {
  // 255 is the largest exit code that a POSIX parent gets back whole, as only the low eight bits
  // are passed on.
  for (const uint32_t code : {0u, 3u, 255u}) {
    ChildProcess child = ChildProcess::Start(HelperPath(), {std::to_string(code)});
    ASSERT_TRUE(child.IsStarted());
    EXPECT_EQ(child.Wait(30000), code);
    EXPECT_EQ(child.Wait(0), code) << "a second wait repeats the code";
  }
}

TEST(ChildProcessTest, ArgumentsArriveIntact) {
  test_support::ScopedTempFolder folder;
  // A program in a folder with a space in its name checks the quoting of the program too.
  const std::string program_folder = folder.File("with space");
  std::filesystem::create_directory(std::filesystem::u8path(program_folder));
  const std::string program = test_support::ProgramPath(program_folder, "exit_code");
  std::filesystem::copy_file(std::filesystem::u8path(HelperPath()),
                             std::filesystem::u8path(program));
  std::filesystem::permissions(std::filesystem::u8path(program), std::filesystem::perms::owner_all);

  const std::string output = folder.File("arguments.bin");
  // When Windows programs split their command line, backslashes are special only before a quote.
  // The list therefore has runs of them inside a word, before a quote and at the end, where a
  // closing quote would follow.
  const std::vector<std::string> passed = {"plain",
                                           "with space",
                                           "",
                                           "say \"hi\"",
                                           "\"",
                                           "trailing\\",
                                           "a\\\\b",
                                           "a\\\"b",
                                           "end\\\\",
                                           "C:\\Program Files\\App\\",
                                           "tab\tinside",
                                           "\\\\server\\share",
                                           "x\\\\\"y z"};
  // The code 7 shows that the leading arguments were read in their places; the run time of 0 lets
  // the helper end at once.
  std::vector<std::string> arguments = {"7", "0", output};
  arguments.insert(arguments.end(), passed.begin(), passed.end());

  ChildProcess child = ChildProcess::Start(program, arguments);
  ASSERT_TRUE(child.IsStarted());
  // The helper must have ended before its file is read, or the file might be incomplete.
  ASSERT_EQ(child.Wait(30000), 7u);
  EXPECT_EQ(SplitAtNul(test_support::ReadWholeFile(output)), passed);
}

TEST(ChildProcessTest, TimeOutWhileRunningThenTerminate) {
  ChildProcess child = ChildProcess::Start(HelperPath(), {"0", "60000"});
  ASSERT_TRUE(child.IsStarted());
  // No value means that the child is still running; a time-out neither ends it nor spoils later
  // waits.
  EXPECT_EQ(child.Wait(0), std::nullopt);
  EXPECT_EQ(child.Wait(100), std::nullopt);

  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(child.Terminate());
  const std::optional<uint32_t> code = child.Wait(30000);
  ASSERT_TRUE(code.has_value());
  // Left alone, the helper would end with 0, so another code shows that it was cut short. The
  // limit of 20 seconds below is well under its 60 for the same reason.
  EXPECT_NE(*code, 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  EXPECT_TRUE(child.Terminate()) << "ending an ended process is no failure";
}

TEST(ChildProcessTest, MissingProgramDoesNotStart) {
  test_support::ScopedTempFolder folder;
  ChildProcess child = ChildProcess::Start(folder.File("missing-program"), {"0"});
  EXPECT_FALSE(child.IsStarted());
  // A child that never started gives the same empty result as one still running, so IsStarted has
  // to be asked first.
  EXPECT_EQ(child.Wait(0), std::nullopt);
  EXPECT_FALSE(child.Terminate());
}

TEST(ChildProcessTest, MoveHandsOverTheProcess) {
  ChildProcess first = ChildProcess::Start(HelperPath(), {"5"});
  ChildProcess second = std::move(first);
  EXPECT_FALSE(first.IsStarted());
  ASSERT_TRUE(second.IsStarted());
  EXPECT_EQ(second.Wait(30000), 5u);

  // The exit code goes with the process; the one moved from knows none.
  ChildProcess third = ChildProcess::Start(HelperPath(), {"0", "60000"});
  ASSERT_TRUE(third.IsStarted());
  // The helper is ended before its object is overwritten, so that it does not run on for a minute
  // with nothing holding it.
  EXPECT_TRUE(third.Terminate());
  // second was already waited for. A POSIX system hands out an exit code only once, so the
  // remembered 5 has to move along.
  third = std::move(second);
  EXPECT_EQ(third.Wait(0), 5u);
  EXPECT_FALSE(second.IsStarted());
  EXPECT_EQ(second.Wait(0), std::nullopt);
  EXPECT_FALSE(second.Terminate());
}

TEST(QuoteCommandLineTest, QuotesAsTheRuntimeSplits) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  // An argument gets quotes when it is empty or holds a space or a quote; a backslash alone does
  // not call for them.
  const Case cases[] = {
      {{}, "prog"},
      {{"a", "b"}, "prog a b"},
      {{""}, "prog \"\""},
      {{"a b"}, "prog \"a b\""},
      {{"say \"hi\""}, "prog \"say \\\"hi\\\"\""},
      {{"a\\b"}, "prog a\\b"},              // Backslashes alone stay as they are.
      {{"a\\ b\\"}, "prog \"a\\ b\\\\\""},  // Doubled only before the closing quote.
      {{"a\\\"b"}, "prog \"a\\\\\\\"b\""},  // Doubled, plus one for the quote.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::QuoteCommandLine("prog", c.arguments), c.line);
  }
  EXPECT_EQ(platform::QuoteCommandLine("C:\\Program Files\\p.exe", {"x"}),
            "\"C:\\Program Files\\p.exe\" x");
}

TEST(SplitCommandLineTest, SplitsAsTheRuntimeDoes) {
  struct Case {
    std::string line;
    std::vector<std::string> arguments;
  };
  // In the case with doubled quotes, the line ends in three: the first two give one literal quote
  // and the third closes the argument.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a  b\tc", {"a", "b", "c"}},
      {"--open \"my doc.txt\"", {"--open", "my doc.txt"}},
      {"\"\" x", {"", "x"}},
      {"a\"b c\"d e", {"ab cd", "e"}},              // Quotes may open and close inside a word.
      {"C:\\dir\\ x\\\\", {"C:\\dir\\", "x\\\\"}},  // Backslashes alone are literal.
      {"\"a\\\\\" b", {"a\\", "b"}},                // 2n before a quote: n, and a delimiter.
      {"a\\\"b", {"a\"b"}},                         // 2n+1: n and a literal quote.
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},       // A doubled quote inside quotes.
      {"\"open", {"open"}},                         // An unclosed quote runs to the end.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::SplitCommandLine(c.line), c.arguments) << c.line;
  }
}

TEST(SplitCommandLineTest, UndoesTheQuoting) {
  const std::vector<std::string> arguments = {
      "plain",       "with space",        "",          "say \"hi\"", "\"", "trailing\\", "a\\\"b",
      "tab\tinside", "\\\\server\\share", "x\\\\\"y z"};
  const std::string line = platform::QuoteCommandLine("prog", arguments);
  // "prog" needs no quotes, so the first space ends it and the text from offset 5 on is the
  // arguments alone, which is what SplitCommandLine takes.
  EXPECT_EQ(platform::SplitCommandLine(line.substr(line.find(' ') + 1)), arguments) << line;
  EXPECT_EQ(platform::QuoteArguments(arguments), line.substr(line.find(' ') + 1));
  EXPECT_EQ(platform::QuoteArguments({}), "");
}

}  // namespace
