// The vendor tool run as a real process on real built clients.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/record_slot.h"
#include "support/test_files.h"

namespace {

using test_support::ScopedTempFolder;
using ::testing::HasSubstr;

// Follows one set of settings through the tool and checks it at each stop: a settings file becomes
// a record, the record goes into a copy of a built client, and the copy is read back. Programs are
// started through the shell, with their output caught in files of a temporary folder. The round
// trip also compares the copy with its source byte by byte around the slot, because an executable
// must keep its size and layout. A last table of bad commands checks exit codes and messages. The
// platform is told from the path separator, which decides quoting, exit codes and which tests run.
bool IsWindows() {
  return platform::PreferredSeparator() == '\\';
}

// Keeps a path with spaces together as one argument. The text must hold no double quote, as
// nothing is escaped.
std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Takes the program as a parameter because the tests start the configured copies as well as the
// tool. Both output files are reused by the next run in the same folder, so results are read into
// strings before returning.
ProcessResult RunProgram(const ScopedTempFolder& folder, const std::string& program,
                         const std::vector<std::string>& arguments) {
  const std::string out_file = folder.File("stdout.txt");
  const std::string err_file = folder.File("stderr.txt");
  std::string command = Quote(program);
  for (const std::string& argument : arguments) {
    command += ' ';
    command += Quote(argument);
  }
  command += " > " + Quote(out_file) + " 2> " + Quote(err_file);
  // cmd.exe /c drops the outermost pair of quotes of a line that starts with one.
  if (IsWindows())
    command = Quote(command);
  const int status = std::system(command.c_str());
  ProcessResult result;
  // std::system gives the exit code on Windows and a wait status on Linux.
  result.exit_code = IsWindows() ? status : (status >> 8) & 0xFF;
  result.out = test_support::ReadWholeFile(out_file);
  result.err = test_support::ReadWholeFile(err_file);
  // Text-mode stdout on Windows writes CR LF.
  for (std::string* text : {&result.out, &result.err}) {
    for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at)) {
      // Removes the CR and leaves the LF at this index, from where the search goes on.
      text->erase(at, 1);
    }
  }
  return result;
}

std::string ToolPath() {
  return test_support::ProgramPath(test_support::BuildFolder(), "velloro-config");
}

std::string ClientPath() {
  return test_support::ProgramPath(test_support::BuildFolder(), "velloro-client");
}

// Sets only part of the fields, so that show also has to print the unset ones. It includes a
// comment line, non-ASCII text and 4294967295, the largest 32-bit unsigned number. The
// check_frequency of 5 is there to be overridden.
const char kSettings[] =
    "# demo product\n"
    "primary.config.scheme=https://\n"
    "primary.config.host=127.0.0.1/demo/list.xml\n"
    "primary.config.port=8443\n"
    "primary.config.user=vendor\n"
    "primary.config.password=s3cret\n"
    "backup.listed=1\n"
    "backup.config.scheme=ftp://\n"
    "backup.config.host=127.0.0.1/mirror/list.xml\n"
    "backup.config.passive=1\n"
    "backup.config.password=other\n"
    "main_executable=Demo.exe\n"
    "application_name=D\xC3\xA9mo \xE2\x82\xAC\n"
    "company_name=Example Co\n"
    "check_frequency=5\n"
    "permission_manager_number=4294967295\n";

// The lines `show` must print for kSettings with check_frequency set to 9 on the command line.
const std::vector<std::string> kExpectedShow = {
    "primary.config.scheme=https://",
    "primary.config.host=127.0.0.1/demo/list.xml",
    "primary.config.port=8443",
    "primary.config.user=vendor",
    "primary.config.password=***",
    "primary.config.passive=0",
    "primary.files.scheme=",
    "primary.files.host=",
    "primary.files.port=",
    "primary.files.user=",
    "primary.files.password=",
    "primary.files.passive=0",
    "primary.separate_files=0",
    "backup.config.scheme=ftp://",
    "backup.config.host=127.0.0.1/mirror/list.xml",
    "backup.config.port=",
    "backup.config.user=",
    "backup.config.password=***",
    "backup.config.passive=1",
    "backup.files.scheme=",
    "backup.files.host=",
    "backup.files.port=",
    "backup.files.user=",
    "backup.files.password=",
    "backup.files.passive=0",
    "backup.separate_files=0",
    "backup.listed=1",
    "main_executable=Demo.exe",
    "application_name=D\xC3\xA9mo \xE2\x82\xAC",
    "company_url=",
    "company_name=Example Co",
    "company_email=",
    "check_now_switch=",
    "check_background_switch=",
    "security_code_base=",
    "inbuilt_version=",
    "log_file=",
    "status_file=",
    "logging_enabled=0",
    "ask_before_cancel=0",
    "check_frequency=9",
    "record_offered_version=0",
    "check_before_launch=0",
    "always_on_top=0",
    "permission_manager_number=4294967295",
    "release_key=none",
};

// Ends the last line with a line feed too, as the tool's output does, so the two texts can be
// compared whole.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// record -> embed -> show on `client` with the tool `tool`; returns the embedded copy's path.
std::string RoundTrip(const ScopedTempFolder& folder, const std::string& tool,
                      const std::string& client, const std::string& copy_name) {
  const std::string settings = folder.File("settings.txt");
  const std::string record = folder.File("record.txt");
  const std::string copy = folder.File(copy_name);
  test_support::WriteWholeFile(settings, kSettings);

  // A value from --set has to win over the file: 5 in the settings becomes 9 in the record. The
  // checks in this function are EXPECT because the ASSERT macros need a function that returns
  // void.
  ProcessResult run = RunProgram(
      folder, tool, {"record", "--from", settings, "--set", "check_frequency=9", "--out", record});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string text = test_support::ReadWholeFile(record);
  // The record is 5288 characters in lines of 76. That makes 69 full lines and one of 44, so 70
  // line ends of 2 characters, plus a closing zero: 5429 in all.
  EXPECT_EQ(text.size(), 5288u + 70 * 2 + 1);
  // Looks at the first 78 characters, one line with its line end, and wants the CR LF right after
  // character 76.
  EXPECT_EQ(text.substr(0, 78).find("\r\n"), 76u);
  // The length is given because a plain literal would stop at the zero and leave it out of the
  // comparison.
  EXPECT_TRUE(text.ends_with(std::string("\r\n\0", 3)));

  run = RunProgram(folder, tool, {"embed", client, "--out", copy, "--record", record});
  EXPECT_EQ(run.exit_code, 0) << run.err;

  run = RunProgram(folder, tool, {"show", copy});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Compares the whole output, so a field that is added, dropped or moved in show has to be
  // changed in the expected list too.
  EXPECT_EQ(run.out, JoinLines(kExpectedShow));

  // The copy differs from the client only in the slot's text area, and holds one marker still.
  const std::string before = test_support::ReadWholeFile(client);
  const std::string after = test_support::ReadWholeFile(copy);
  EXPECT_EQ(after.size(), before.size());
  const size_t marker = after.find(platform::kRecordSlotMarker);
  EXPECT_NE(marker, std::string::npos);
  // A second marker would make it unclear where the slot is, so the search goes on one byte after
  // the first.
  EXPECT_EQ(after.find(platform::kRecordSlotMarker, marker + 1), std::string::npos);
  // The marker is the last part of the slot; going back one slot size from the marker's end gives
  // the first byte of the text area.
  const size_t slot = marker + platform::kRecordSlotMarkerLength - platform::kRecordSlotSize;
  // Together with the next check this leaves only the bytes between slot start and marker free to
  // differ.
  EXPECT_EQ(after.substr(0, slot), before.substr(0, slot));
  EXPECT_EQ(after.substr(marker), before.substr(marker));
  // The text must start at the first byte of the slot, closing zero included.
  EXPECT_EQ(after.substr(slot, text.size()), text);
  return copy;
}

TEST(VelloroConfigTool, RoundTripOnTheClientOfThisPlatform) {
  ScopedTempFolder folder;
  const std::string copy = RoundTrip(folder, ToolPath(), ClientPath(), "configured-client");
  if (IsWindows())
    return;
  // The configured Linux client must still start and end normally.
  const ProcessResult run = RunProgram(folder, copy, {});
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(VelloroConfigTool, RoundTripOnTheWindowsClientFromLinux) {
  if (IsWindows())
    GTEST_SKIP() << "the Linux tool on the PE client is a Linux test";
  // The Windows build is expected in a folder named windows beside this build folder; without it
  // the test is skipped.
  const std::string client = test_support::BuildFolder() + "/../windows/velloro-client.exe";
  if (!std::filesystem::exists(client))
    GTEST_SKIP() << "no Windows build at " << client;
  ScopedTempFolder folder;
  // The copy is not started here, so this covers the bytes of the PE file and what show reads from
  // them.
  RoundTrip(folder, ToolPath(), client, "configured-client.exe");
}

// What the executable reads at run time is what the tool embedded: the reader helper prints the
// record it carries.
TEST(VelloroConfigTool, EmbeddedRecordIsWhatTheProgramReads) {
  ScopedTempFolder folder;
  const std::string reader =
      test_support::ProgramPath(test_support::TestProgramsFolder(), "record_reader");
  if (IsWindows()) {
    // Test programs carry no resource: the missing-record case, for real.
    EXPECT_EQ(RunProgram(folder, reader, {}).out, "no record\n");
    return;
  }
  const std::string settings = folder.File("settings.txt");
  test_support::WriteWholeFile(settings, kSettings);
  const std::string copy = folder.File("reader");
  // Here embed takes the settings directly, with no record file in between, so this covers the
  // other way into the slot.
  const ProcessResult embed = RunProgram(
      folder, ToolPath(),
      {"embed", reader, "--out", copy, "--from", settings, "--set", "check_frequency=9"});
  ASSERT_EQ(embed.exit_code, 0) << embed.err;
  const ProcessResult read = RunProgram(folder, copy, {});
  ASSERT_EQ(read.exit_code, 0) << read.err;
  EXPECT_THAT(read.out, HasSubstr("\napplication_name=D\xC3\xA9mo \xE2\x82\xAC\n"));
  // The reader prints the password as stored, while show prints stars. This is the check that the
  // real text reached the executable.
  EXPECT_THAT(read.out, HasSubstr("\nprimary.config.password=s3cret\n"));
  EXPECT_THAT(read.out, HasSubstr("\ncheck_frequency=9\n"));
  // The largest 32-bit unsigned value must come back whole; a signed conversion on the way would
  // turn it into -1.
  EXPECT_THAT(read.out, HasSubstr("\npermission_manager_number=4294967295\n"));
}

TEST(VelloroConfigTool, BadInputIsRefusedWithAClearMessage) {
  ScopedTempFolder folder;
  const std::string settings = folder.File("bad.txt");
  test_support::WriteWholeFile(settings, "log_file=a.log\nalways_on_top=yes\n");
  const std::string not_client = folder.File("plain.txt");
  test_support::WriteWholeFile(not_client, "just some text");
  const std::string out = folder.File("out");
  const std::string client = ClientPath();
  // The real client without its last bytes: its slot is there, its end is not.
  const std::string client_bytes = test_support::ReadWholeFile(client);
  const std::string cut_client = folder.File("cut-client");
  // Cutting 100 bytes from the end keeps the header and the slot readable, so the refusal has to
  // come from a check of the file's full extent.
  test_support::WriteWholeFile(cut_client, client_bytes.substr(0, client_bytes.size() - 100));
  // Exit code 2 marks a refused command or value. The two rows with 1 are a settings file that
  // cannot be read and a file that is not a record. Several values lie just past a limit: 32
  // letters where 31 fit, or port 70000 against 65535.
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* message;
  } cases[] = {
      {{}, 2, "usage:"},
      {{"frobnicate"}, 2, "unknown command"},
      {{"record", "--set", "log_file=a"}, 2, "--out is missing"},
      {{"record", "--out"}, 2, "--out needs a value"},
      {{"record", "--record", settings, "--out", out}, 2, "usage:"},
      {{"show"}, 2, "client executable is missing"},
      {{"record", "--set", "no_equals", "--out", out}, 2, "FIELD=VALUE"},
      {{"record", "--set", "primary.config.hostname=x", "--out", out},
       2,
       "unknown field \"primary.config.hostname\""},
      {{"record", "--set", "check_frequency=-1", "--out", out}, 2, "\"check_frequency\""},
      {{"record", "--set", "log_file=" + std::string(32, 'l'), "--out", out},
       2,
       "\"log_file\": the text is 32 UTF-16 units long, the slot holds at most 31"},
      {{"record", "--from", settings, "--out", out}, 2, "bad.txt:2: field \"always_on_top\""},
      {{"record", "--from", folder.File("missing.txt"), "--out", out}, 1, "cannot read"},
      {{"record", "--from", folder.path(), "--out", out}, 2, "is a folder, not a settings file"},
      {{"record", "--set", "security_code_base=XYZ", "--out", out},
       2,
       "\"security_code_base\": \"XYZ\" is not 1 to 8 hexadecimal digits"},
      {{"record", "--set", "primary.config.port=70000", "--out", out},
       2,
       "is not a port from 0 to 65535"},
      {{"embed", not_client, "--out", out}, 2, "neither ELF nor PE"},
      {{"embed", cut_client, "--out", out}, 2, "not a complete client executable"},
      {{"embed", client, "--out", out, "--record", settings}, 1, "is not a record file"},
      {{"show", not_client}, 2, "neither ELF nor PE"},
      {{"show", cut_client}, 2, "not a complete client executable"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = RunProgram(folder, ToolPath(), c.arguments);
    // The arguments are joined for the failure text, since a row has no name of its own. The row
    // without arguments prints as an empty text.
    std::string shown;
    for (const std::string& argument : c.arguments)
      shown += argument + " ";
    EXPECT_EQ(run.exit_code, c.exit_code) << shown;
    EXPECT_THAT(run.err, HasSubstr(c.message)) << shown;
  }
  // The rows that name an output share this path, so one look after the loop shows whether any of
  // them created it.
  EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written on a refused command";
}

}  // namespace
