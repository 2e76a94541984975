// "velloro-config filelist" run as a real process on real folders, its output read back by the
// client's own file list reader.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "items/directory_tags.h"
#include "items/download_file.h"
#include "items/version_rules.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/client_paths.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/platform_session.h"
#include "platform/system_info.h"
#include "platform/xml_dom.h"
#include "support/crc32.h"
#include "support/test_files.h"
#include "xml/document.h"

namespace {

using test_support::JoinPath;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;
using ::testing::HasSubstr;

// The platform is told at run time by the path separator, so one source covers the quoting, exit
// code and skip decisions that differ between Windows and Linux.
bool IsWindows() {
  return platform::PreferredSeparator() == '\\';
}

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// Both streams are stored with bare line feeds, so expected texts are written once for both
// platforms.
struct ToolResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The arguments go through the shell in plain double quotes without escaping, so a test must not
// pass one that holds a quote. The scratch folder lives as long as this call, which is why both
// streams are read into strings before it returns.
ToolResult RunFilelist(const std::vector<std::string>& arguments) {
  ScopedTempFolder scratch;
  const std::string out_file = scratch.File("stdout.txt");
  const std::string err_file = scratch.File("stderr.txt");
  std::string command =
      Quote(test_support::ProgramPath(test_support::BuildFolder(), "velloro-config")) + " filelist";
  for (const std::string& argument : arguments)
    command += " " + Quote(argument);
  command += " > " + Quote(out_file) + " 2> " + Quote(err_file);
  // cmd.exe /c drops the outermost pair of quotes of a line that starts with one.
  if (IsWindows())
    command = Quote(command);
  const int status = std::system(command.c_str());
  ToolResult result;
  // On Linux std::system returns a wait status with the exit code in bits 8 to 15: a tool that
  // exits with 2 gives 512, and 512 >> 8 is 2. On Windows the value is the exit code itself.
  result.exit_code = IsWindows() ? status : (status >> 8) & 0xFF;
  result.out = test_support::ReadWholeFile(out_file);
  result.err = test_support::ReadWholeFile(err_file);
  for (std::string* text : {&result.out, &result.err}) {
    // Erasing one character at the match removes the carriage return and leaves the line feed, so
    // "a\r\nb" becomes "a\nb". The next search can start at the same index.
    for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at))
      text->erase(at, 1);
  }
  return result;
}

// A release folder: a.txt at the top, b&'q.bin and a copy of the client below sub/, c.txt
// below sub/inner/.
class FilelistTest : public testing::Test {
 protected:
  // The members declared further down are initialised before this body runs, so the folders and
  // the library bytes are ready to use. The checks are EXPECT ones because a constructor cannot
  // use the fatal ASSERT macros.
  FilelistTest() {
    EXPECT_TRUE(platform::PrepareThisThread());
    WriteWholeFile(release_.File("a.txt"), "hello");
    const std::string sub = release_.File("sub");
    const std::string inner = JoinPath(sub, "inner");
    EXPECT_EQ(platform::MakeDirectory(sub), platform::MakeDirectoryResult::kCreated);
    EXPECT_EQ(platform::MakeDirectory(inner), platform::MakeDirectoryResult::kCreated);
    WriteWholeFile(JoinPath(sub, "b&'q.bin"), "xyz");
    WriteWholeFile(JoinPath(sub, "lib.dll"), library_);
    WriteWholeFile(JoinPath(inner, "c.txt"), "c");
  }

  // The entries the client lists for the printed section, read as if installed below
  // `client_folder`.
  std::vector<items::FileEntry> ReadBack(const std::string& section,
                                         const std::string& client_folder) {
    // Parses the tool's output with the client's XML code and gives it to the client's list
    // reader. The result holds the files the reader decided to fetch, so a file whose rule finds
    // it up to date is absent. Failures are recorded with EXPECT, since a function that returns a
    // value cannot use ASSERT.
    std::optional<xml::Document> document = xml::Document::Create();
    EXPECT_TRUE(document && document->LoadXml(section)) << section;
    std::optional<xml::Node> root = document ? document->DocumentElement() : std::nullopt;
    if (!root)
      return {};
    EXPECT_EQ(root->NodeName(), "FileList");
    // The lambda below holds this object by reference, so it has to be declared before the list
    // and outlive it.
    const platform::ClientPaths client = platform::ClientPaths::OfThisProcess();
    items::DownloadFile list(system_info_, log_, file_managers_, [&client](std::string_view tag) {
      return items::TranslateDirTag(tag, client);
    });
    EXPECT_TRUE(list.ReadNode(*root, client_folder));
    return list.Files();
  }

  // The built client: a file with a version of its own.
  const std::string library_ = test_support::ReadWholeFile(
      test_support::ProgramPath(test_support::BuildFolder(), "velloro-client"));
  ScopedTempFolder release_;
  // Stays empty in these tests and stands for a client that has nothing installed yet.
  ScopedTempFolder client_;
  PermissionManager::FileManagerFactory file_managers_{
      48215, [](const std::string&, uint32_t) { return false; }};
  // Built from the factory above, so it has to stay declared after it: members are constructed in
  // the order of declaration.
  clientlog::ClientLog log_{file_managers_};
  platform::SystemInfo system_info_;
};

// Pads to eight digits as the tool does: 0x06B9DF6F gives "06B9DF6F", where a plain %X would drop
// the leading zero. Nine bytes hold the digits and the terminator.
std::string Hex8(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string Sha256(const std::string& bytes) {
  return platform::Sha256Hex(platform::Sha256Of(bytes));
}

TEST_F(FilelistTest, PrintsFoldersFirstSortedWithSizesCrcsRulesAndSources) {
  // Two --rule options in one run add up, so an entry can carry ByCRC and ByVersion together. Of
  // the four files just lib.dll gets a ByVersion, because the others have no version to write.
  const ToolResult result =
      RunFilelist({release_.path(), "--src", "rel", "--rule", "crc", "--rule", "version"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // Compared as a whole, so order, indentation and attribute order all count. Folders precede
  // files at each level, giving c.txt, b&'q.bin, lib.dll, a.txt. The ampersand is escaped and the
  // apostrophe is not. The library's values are computed here because they change with the build.
  EXPECT_EQ(result.out,
            "<FileList>\n"
            "  <Directory Name=\"sub\">\n"
            "    <Directory Name=\"inner\">\n"
            "      <File Name=\"c.txt\" Size=\"1\" CRC=\"06B9DF6F\" SHA256=\"" +
                Sha256("c") +
                "\" ByCRC=\"True\" "
                "Src=\"rel/sub/inner/\"/>\n"
                "    </Directory>\n"
                "    <File Name=\"b&amp;'q.bin\" Size=\"3\" CRC=\"EB8EBA67\" SHA256=\"" +
                Sha256("xyz") +
                "\" ByCRC=\"True\" "
                "Src=\"rel/sub/\"/>\n"
                "    <File Name=\"lib.dll\" Size=\"" +
                std::to_string(library_.size()) + "\" CRC=\"" +
                Hex8(support::Crc32Update(0, library_.data(), library_.size())) + "\" SHA256=\"" +
                Sha256(library_) + "\" ByCRC=\"True\" ByVersion=\"" +
                items::GetFileVersionString(release_.File("sub") + platform::PreferredSeparator() +
                                            "lib.dll") +
                "\" Src=\"rel/sub/\"/>\n"
                "  </Directory>\n"
                "  <File Name=\"a.txt\" Size=\"5\" CRC=\"3610A686\" SHA256=\"" +
                Sha256("hello") +
                "\" ByCRC=\"True\" "
                "Src=\"rel/\"/>\n"
                "</FileList>\n");
}

TEST_F(FilelistTest, ReadsBackToTheSameSizesAndCrcs) {
  // The rule decides when a client fetches a file, not what is recorded about it, so the same
  // sizes and checksums are expected under all four.
  for (const char* rule : {"none", "crc", "version", "date"}) {
    SCOPED_TRACE(rule);
    const ToolResult result = RunFilelist({release_.path(), "--rule", rule});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // Nothing of the release is on the client yet: every rule fetches every file.
    const std::vector<items::FileEntry> files = ReadBack(result.out, client_.path());
    // Fatal, because the indexes up to 3 below would otherwise reach past the end of the vector.
    ASSERT_EQ(files.size(), 4u);
    const std::string sub = JoinPath(client_.path(), "sub");
    // The local path is the client folder joined with the listed folders, in the platform's own
    // form. The remote path keeps forward slashes, and without --src it starts at the release
    // folder's own level.
    EXPECT_EQ(files[0].local_path,
              platform::NormalizePath(JoinPath(JoinPath(sub, "inner"), "c.txt")));
    EXPECT_EQ(files[0].remote_path, "sub/inner/c.txt");
    EXPECT_EQ(files[0].size, 1);
    EXPECT_EQ(files[0].crc, 0x06B9DF6Fu);
    EXPECT_EQ(files[0].sha256, platform::Sha256Of("c"));
    // The name was printed with &amp; and comes back as a plain ampersand, so escaping and parsing
    // cancel out.
    EXPECT_EQ(files[1].remote_path, "sub/b&'q.bin");
    EXPECT_EQ(files[1].size, 3);
    EXPECT_EQ(files[1].crc, 0xEB8EBA67u);
    EXPECT_EQ(files[2].size, static_cast<int32_t>(library_.size()));
    EXPECT_EQ(files[2].crc, support::Crc32Update(0, library_.data(), library_.size()));
    EXPECT_EQ(files[3].remote_path, "a.txt");
    EXPECT_EQ(files[3].size, 5);
    EXPECT_EQ(files[3].crc, 0x3610A686u);
    EXPECT_EQ(files[3].sha256, platform::Sha256Of("hello"));
  }
}

TEST_F(FilelistTest, RulesFindTheReleaseItselfUpToDate) {
  // Read as if installed in the release folder: every rule that looks at the client file
  // finds it the same as the server's. The library is the only file with a version.
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"none", 4}, {"crc", 0}, {"date", 0}, {"version", 3}};
  // The number is how many files are still listed. Under "version" lib.dll matches itself and
  // drops out, while the three files without a version stay: 4 - 1 = 3. "none" compares nothing
  // and keeps all 4.
  for (const auto& [rule, listed] : cases) {
    SCOPED_TRACE(rule);
    const ToolResult result = RunFilelist({release_.path(), "--rule", rule});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadBack(result.out, release_.path()).size(), listed);
  }
}

TEST_F(FilelistTest, WhatIsNotARegularFileIsLeftOutAndSaid) {
  if (IsWindows())
    GTEST_SKIP() << "named pipes in a folder are a Linux thing";
  const std::string fifo = release_.File("pipe");
  // Reading it would wait for a writer that never comes.
  ASSERT_EQ(std::system(("mkfifo " + Quote(fifo)).c_str()), 0);
  // A skipped entry earns a note on the error stream and no failure, so the exit code stays 0 and
  // the rest of the list is still printed.
  const ToolResult result = RunFilelist({release_.path()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.err,
              HasSubstr("note: \"" + fifo + "\" is not a regular file; it is left out"));
  EXPECT_THAT(result.out, HasSubstr("Name=\"a.txt\""));
  // The quotes are part of the text searched for, so this looks for an attribute whose whole value
  // is the pipe's name.
  EXPECT_THAT(result.out, testing::Not(HasSubstr("\"pipe\"")));
}

TEST_F(FilelistTest, BadInputExitsWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {release_.File("missing")},
      {release_.File("a.txt")},
      {release_.path(), "--rule", "size"},
      {release_.path(), "--rule"},
      {},
      {release_.path(), "--other"},
  };
  // In order: a folder that does not exist, a file in place of a folder, an unknown rule, a rule
  // without its value, no folder at all, and an unknown option.
  for (const std::vector<std::string>& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const ToolResult result = RunFilelist(arguments);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_THAT(result.err, HasSubstr("velloro-config filelist: "));
    // Nothing may reach standard output on a refusal, so a caller that redirects it to a file does
    // not end up with part of a list.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
