/*
 * Builds a client for one test, runs it and reads back what it left behind. SetUp fills settings_
 * with the basic record, the tests append to it, and EmbedClient passes the list to
 * velloro-config, which writes the client that RunClient starts. The result is judged from the log
 * and from the files on disk. Searches in the log are chained, each starting where the last one
 * matched, which proves the order of the entries.
 */
#include "client_fixture.h"

#include <gmock/gmock.h>

#include "platform/file_system.h"
#include "support/captured_log.h"

namespace e2e_test {

// The result is the start of the match, and the search includes `from` itself, so looking for the
// same text from its own result finds the same place again.
size_t Find(const std::string& log, const std::string& text, size_t from) {
  if (from == std::string::npos)
    return from;
  const size_t at = log.find(text, from);
  EXPECT_NE(at, std::string::npos) << "missing " << testing::PrintToString(text) << " in\n" << log;
  return at;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

void ClientFixture::SetUp() {
  std::optional<test_support::LoopbackServers> servers = test_support::LoopbackServers::Load();
  // ASSERT leaves only this function, so a derived SetUp that goes on to use servers_ has to check
  // HasFatalFailure first.
  ASSERT_TRUE(servers.has_value()) << "no loopback servers: run through ctest";
  servers_ = *servers;
  settings_ = {
      "log_file=ClientLog.txt",  "logging_enabled=1",   "check_background_switch=Background",
      "main_executable=app.exe", "inbuilt_version=1.0",
  };
  client_name_ =
      std::string("e2e_") + testing::UnitTest::GetInstance()->current_test_info()->name();
}

void ClientFixture::Set(const std::string& field, const std::string& value) {
  settings_.push_back(field + "=" + value);
}

std::string ClientFixture::EmbedClient() {
  using test_support::BuildFolder;
  using test_support::ProgramPath;
  const std::string client = ProgramPath(client_.path(), client_name_);
  std::vector<std::string> embed = {"embed", ProgramPath(BuildFolder(), "velloro-client"), "--out",
                                    client};
  // The order is kept and repeated fields are passed on as they are; tests rely on the later value
  // winning.
  for (const std::string& setting : settings_) {
    embed.push_back("--set");
    embed.push_back(setting);
  }
  if (!public_key_file_.empty()) {
    embed.push_back("--public-key");
    embed.push_back(public_key_file_);
  }
  EXPECT_EQ(RunProgram(ProgramPath(BuildFolder(), "velloro-config"), embed), 0u);
  return client;
}

std::string ClientFixture::RunClient() {
  EXPECT_EQ(RunProgram(EmbedClient(), {"/Background"}), 0u);
  return ClientLog();
}

std::string ClientFixture::ClientLog() const {
  return test_support::LogFileText(client_.File("ClientLog.txt"));
}

std::string ClientFixture::FetchedFile(int number) const {
  return test_support::ReadWholeFile(
      test_support::JoinPath(DownloadFolder(), "UpdateFile" + std::to_string(number)));
}

std::string ClientFixture::InstalledFile(const std::string& name) const {
  return test_support::ReadWholeFile(client_.File(name));
}

bool ClientFixture::DownloadFolderExists() const {
  return platform::LookUpPath(DownloadFolder()) != platform::PathKind::kMissing;
}

void ClientFixture::ExpectInstalled(const std::string& log, size_t from) const {
  const size_t status = Find(log, "\tFile transfer status:\tSuccess\r\n", from);
  const size_t closing = Find(log, "\tTerminating main application:\tapp.exe\r\n", status);
  const size_t moving = Find(log, "\tMoving files to directories\r\n", closing);
  Find(log, "\r\nUpdate was successful!\r\n", moving);
  EXPECT_FALSE(DownloadFolderExists()) << "removed with the backups";
}

}  // namespace e2e_test
