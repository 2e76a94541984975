#include "client_fixture.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

#include "config/signing_files.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "support/captured_log.h"
#include "support/crc32.h"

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

std::string ClientFixture::SignedReleaseFolder() const {
  // Wine reaches the server's folder through its drive for the Linux root.
  return (test_support::IsWindows() ? "Z:" : "") + servers_.Text("www_root") + "/" + client_name_ +
         "-signed";
}

void ClientFixture::ServeSignedRelease(
    const std::string& extra, const std::vector<std::pair<std::string, std::string>>& files) {
  const std::optional<platform::Ed25519KeyPair> pair = platform::GenerateEd25519KeyPair();
  ASSERT_TRUE(pair);
  public_key_file_ = keys_.File("vendor.key.pub");
  test_support::WriteWholeFile(public_key_file_, config::FormatPublicKeyFile(pair->public_key));
  Set("application_name", "E2E Widget");
  const std::string folder = SignedReleaseFolder();
  std::filesystem::remove_all(std::filesystem::u8path(folder));
  std::filesystem::create_directories(std::filesystem::u8path(folder));
  std::string list;
  for (const auto& [name, bytes] : files) {
    test_support::WriteWholeFile(folder + "/" + name, bytes);
    char crc[9];
    std::snprintf(crc, sizeof(crc), "%08X",
                  static_cast<unsigned>(support::Crc32Update(0, bytes.data(), bytes.size())));
    list += "<File Name=\"" + name + "\" Size=\"" + std::to_string(bytes.size()) + "\" CRC=\"" +
            crc + "\" SHA256=\"" + platform::Sha256Hex(platform::Sha256Of(bytes)) + "\"/>";
  }
  const std::string document =
      "<?xml version=\"1.0\"?><Velloro><UpdateVersion>2.0</UpdateVersion><UpdateType>Silent"
      "</UpdateType><Product>E2E Widget</Product>" +
      extra + "<FileList><Directory Name=\"&lt;ApplicationDir&gt;\">" + list +
      "</Directory></FileList></Velloro>\n";
  test_support::WriteWholeFile(folder + "/update.xml", document);
  const std::optional<platform::Ed25519Signature> signature =
      platform::SignEd25519(pair->seed, document);
  ASSERT_TRUE(signature);
  test_support::WriteWholeFile(
      folder + "/update.xml.sig",
      config::FormatSignatureFile(config::KeyIdOf(pair->public_key), *signature));
  Set("primary.config.scheme", "http://");
  Set("primary.config.host",
      "127.0.0.1:" + servers_.Text("http_port") + "/" + client_name_ + "-signed/update.xml");
}

}  // namespace e2e_test
