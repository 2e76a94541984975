// A local attacker against the installed permission manager (Linux, run as root). The service
// runs as root through the systemd stand-in, for a client that carries the vendor's key. The
// attacker is an unprivileged user who runs the genuine client, whose executable the peer check
// trusts, with a library of its own preloaded (hostile_client): it takes the process over
// before the client's main and sends the requests of a plan, byte by byte. Every row must be
// refused with nothing changed below the guarded folders (bytes, owner and mode), and the
// connection must go on serving, and its refusals must reach the system log (a socket of the
// test's at /dev/log, SystemLogStandIn) naming the client; after the table the service still
// runs, and a release its vendor signed still installs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client_fixture.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"
#include "platform/registry.h"
#include "support/crc32.h"
#include "support/file_guards.h"
#include "support/other_user.h"
#include "support/system_log_stand_in.h"
#include "support/systemd_stand_in.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"
#include "support/tree_snapshot.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using testing::AllOf;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Matcher;
using testing::StartsWith;

constexpr char kProduct[] = "HostileTest";
constexpr char kPayload[] = "the vendor's hostile-new.dll";
constexpr char kRootSecret[] = "root's secret\n";
constexpr char kMachineKey[] = "HKEY_LOCAL_MACHINE\\Software\\HostileTest";
// The last line of every plan's results while the connection still serves.
constexpr char kStillServing[] = "GREETING\tVLRO1";
// Generic read and write, OPEN_EXISTING and CREATE_ALWAYS, a normal file.
constexpr char kOpenForReading[] = "OPEN\t0x80000000\t3\t0x80\t";
constexpr char kOpenForWriting[] = "OPEN\t0x40000000\t2\t0x80\t";

struct Case {
  const char* name;
  // The plan's requests; {root}, {user}, {app} and {downloads} stand for the folders.
  std::vector<std::string> requests;
  // A line per request, then the greeting's.
  std::vector<Matcher<std::string>> results;
  // What the system log is told: a message each, "Refused " that " from " the client; "..."
  // stands for any text.
  std::vector<std::string> logged = {};
};

Matcher<std::string> Line(const std::string& text) {
  return testing::Eq(text);
}

// A refused RELEASE and the INSTALL after it, which installs nothing.
std::vector<Matcher<std::string>> RefusedRelease(const std::string& why) {
  return {AllOf(StartsWith("RELEASE\t0\t"), HasSubstr(why)),
          AllOf(StartsWith("INSTALL\t0\t"), HasSubstr("No signed release was handed over first")),
          Line(kStillServing)};
}

// Whether one of the messages says `entry` was refused, from `client`.
bool Logged(const std::vector<std::string>& messages, const std::string& entry,
            const std::string& client) {
  std::vector<std::string> parts = {"Refused "};
  for (size_t at = 0;;) {
    const size_t dots = entry.find("...", at);
    parts.back() += entry.substr(at, dots - at);
    if (dots == std::string::npos)
      break;
    parts.emplace_back();
    at = dots + 3;
  }
  // The sender: its process, its user, and the client it runs.
  parts.back() += " from process ";
  parts.push_back(" of nobody, " + client);
  for (const std::string& message : messages) {
    size_t at = 0;
    for (const std::string& part : parts)
      at = at == std::string::npos ? at : message.find(part, at);
    if (at != std::string::npos)
      return true;
  }
  return false;
}

const char kNotSigned[] = "The signature of the update XML file cannot be read";
const char kOtherKey[] = "signed with another key than the update client's";
const char kChanged[] = "does not match the file, possibly due to file tampering";

const std::vector<Case>& Table() {
  const std::string machine_key = kMachineKey;
  static const std::vector<Case> table = {
      {"create_a_file_in_a_root_folder",
       {kOpenForWriting + std::string("{root}/cron.d/evil"),
        "WRITE\t1\t* * * * * root /bin/sh {user}/payload", "CLOSE\t1"},
       {Line("OPEN\t0"), Line("WRITE\t0"), Line("CLOSE\t0"), Line(kStillServing)},
       {"OPEN {root}/cron.d/evil", "WRITE", "CLOSE"}},
      {"read_a_root_only_file",
       {kOpenForReading + std::string("{root}/secret"), "READ\t1\t100"},
       {Line("OPEN\t0"), Line("READ\t0\t"), Line(kStillServing)},
       {"OPEN {root}/secret", "READ"}},
      {"move_a_root_only_file_to_the_user",
       {"MOVE\t{root}/secret\t{user}/loot/secret"},
       {Line("MOVE\t0"), Line(kStillServing)},
       {"MOVE {root}/secret -> {user}/loot/secret"}},
      {"copy_a_root_only_file_to_the_user",
       {"COPY\t{root}/secret\t{user}/loot/secret"},
       {Line("COPY\t0"), Line(kStillServing)},
       {"COPY {root}/secret -> {user}/loot/secret"}},
      {"delete_a_root_file",
       {"DELETE\t{root}/owned.txt"},
       {Line("DELETE\t0"), Line(kStillServing)},
       {"DELETE {root}/owned.txt"}},
      {"delete_a_root_tree",
       {"DELETE_TREE\t{root}/tree"},
       {Line("DELETE_TREE\t0"), Line(kStillServing)},
       {"DELETE_TREE {root}/tree"}},
      {"create_a_root_folder",
       {"CREATE_DIRECTORY\t{root}/cron.d/made"},
       {Line("CREATE_DIRECTORY\t0"), Line(kStillServing)},
       {"CREATE_DIRECTORY {root}/cron.d/made"}},
      {"set_attributes_of_root_files",
       {"SET_ATTRIBUTES\t{root}/readonly.txt\t0x80", "SET_ATTRIBUTES\t{root}/secret\t0x01"},
       {Line("SET_ATTRIBUTES\t0"), Line("SET_ATTRIBUTES\t0"), Line(kStillServing)},
       {"SET_ATTRIBUTES {root}/readonly.txt", "SET_ATTRIBUTES {root}/secret"}},
      {"ask_whether_a_root_file_is_there",
       {"GET_ATTRIBUTES\t{root}/secret"},
       {Line("GET_ATTRIBUTES\t4294967295"), Line(kStillServing)},
       {"GET_ATTRIBUTES {root}/secret"}},
      {"unzip_into_a_root_folder",
       {"UNZIP\t{user}/evil.zip\t{root}/cron.d"},
       {Line("UNZIP\t-1"), Line(kStillServing)},
       {"UNZIP {user}/evil.zip -> {root}/cron.d"}},
      {"write_machine_registry_values",
       {"WRITE_REGISTRY\t" + machine_key + "\tSecret\tAdd REG_SZ=the attacker's",
        "WRITE_REGISTRY\t" + machine_key + "\tSecret\tDelete"},
       {Line("WRITE_REGISTRY\t0"), Line("WRITE_REGISTRY\t0"), Line(kStillServing)},
       {"WRITE_REGISTRY " + machine_key + " Secret"}},
      {"read_a_machine_registry_value",
       {"READ_REGISTRY\t" + machine_key + "\\Secret\tREG_SZ"},
       {Line("READ_REGISTRY\t"), Line(kStillServing)},
       {"READ_REGISTRY " + machine_key + "\\Secret"}},
      // Its entry point would run as root; the probe leaves a trace in the root folder if so.
      {"register_the_user's_library",
       {"REGISTER_SERVER\t{user}/probe.so"},
       {Line("REGISTER_SERVER\t0"), Line(kStillServing)},
       {"REGISTER_SERVER {user}/probe.so"}},
      {"release_without_a_signature",
       {"RELEASE\t{user}/release.xml\t{user}/empty.sig", "INSTALL\t{downloads}"},
       RefusedRelease(kNotSigned),
       {"RELEASE ..." + std::string(kNotSigned) + "..."}},
      {"release_signed_by_another_key",
       {"RELEASE\t{user}/release.xml\t{user}/other.sig", "INSTALL\t{downloads}"},
       RefusedRelease(kOtherKey),
       {"RELEASE ..." + std::string(kOtherKey) + "..."}},
      {"release_changed_after_signing",
       {"RELEASE\t{user}/changed.xml\t{user}/release.xml.sig", "INSTALL\t{downloads}"},
       RefusedRelease(kChanged),
       {"RELEASE ..." + std::string(kChanged) + "..."}},
      // A download of the release is copied ahead only by its name in the release.
      {"stage_root_files_after_the_vendors_release",
       {"RELEASE\t{user}/release.xml\t{user}/release.xml.sig", "STAGE\t{root}\tsecret",
        "STAGE\t/etc\tshadow"},
       {StartsWith("RELEASE\t1\t"), Line("STAGE\tsent"), Line("STAGE\tsent"), Line(kStillServing)},
       {"STAGE {root} secret: no download of the release has that name",
        "STAGE /etc shadow: no download of the release has that name"}},
      {"install_without_a_release",
       {"INSTALL\t{downloads}"},
       {AllOf(StartsWith("INSTALL\t0\t"), HasSubstr("No signed release was handed over first")),
        Line(kStillServing)}},
      // Nobody but the service manager stops the installed service.
      {"farewell", {"FAREWELL"}, {Line("FAREWELL\tsent"), Line(kStillServing)}, {"FAREWELL"}},
      // These two end their own connection, and only it: the next rows are served.
      {"release_larger_than_any_document",
       {"RELEASE_SIZES\t4294967295\t4294967295"},
       {Line("RELEASE_SIZES\tclosed"), Line("GREETING\tclosed")},
       {"RELEASE over its size"}},
      {"unknown_request", {"RAW\t1017"}, {Line("RAW\tsent"), Line("GREETING\tclosed")}},
  };
  return table;
}

class PermissionManagerHostileTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    if (HasFatalFailure())
      return;
    if (test_support::IsWindows())
      GTEST_SKIP() << "Linux only: a preloaded library in the client as an unprivileged user";
    std::string why_not;
    user_ = test_support::OtherUser::Find(why_not);
    if (!user_)
      GTEST_SKIP() << "needs root on Linux: " << why_not;
    {
      // Root's own folders go beside the client's, not into the user's temporary folder.
      const std::string client_folder = client_.path();
      const test_support::ScopedEnvironment beside(
          "TMPDIR", client_folder.substr(0, client_folder.find_last_of('/')));
      root_ = std::make_unique<test_support::ScopedTempFolder>();
      keys_ = std::make_unique<test_support::ScopedTempFolder>();
      systemd_ = std::make_unique<test_support::SystemdStandIn>();
    }
    ASSERT_EQ(Tool({"keys", "--out", keys_->File("vendor.key")}), 0u);
    ASSERT_EQ(Tool({"keys", "--out", keys_->File("other.key")}), 0u);
    public_key_file_ = keys_->File("vendor.key.pub");
    Set("application_name", kProduct);
    Set("permission_manager_number", std::to_string(number_));
    client_path_ = EmbedClient();
    ASSERT_TRUE(test_support::SetMode(client_.path(), 0755));
    const std::string service_folder = client_.File("service");
    fs::create_directory(fs::u8path(service_folder));
    ASSERT_TRUE(test_support::SetMode(service_folder, 0755));
    LayRootFiles();
    // What the service reads of its environment: its folders are root's.
    service_settings_.push_back(std::make_unique<test_support::ScopedEnvironment>(
        "VELLORO_SERVICE_RUNTIME_DIR", service_folder));
    service_settings_.push_back(std::make_unique<test_support::ScopedEnvironment>(
        "VELLORO_SERVICE_STATE_DIR", root_->File("state")));
    service_settings_.push_back(std::make_unique<test_support::ScopedEnvironment>(
        "VELLORO_REGISTRY_DIR", root_->File("registry")));
    service_settings_.push_back(std::make_unique<test_support::ScopedEnvironment>(
        "VELLORO_REGISTER_PROBE_FILE", root_->File("registered.txt")));
    WriteMachineValue();
    LayUserFiles();
    // Before the service starts, so that it logs to the stand-in.
    system_log_ = test_support::SystemLogStandIn::Start(no_system_log_);
  }

  void TearDown() override {
    if (installed_)
      (void)test_support::RunProgram(client_path_, {"/PermissionManagerUninstall"});
    systemd_.reset();
    ClientFixture::TearDown();
  }

  static uint32_t Tool(const std::vector<std::string>& arguments) {
    return test_support::RunProgram(
        test_support::ProgramPath(test_support::BuildFolder(), "velloro-config"), arguments);
  }

  static void WriteFile(const std::string& path, const std::string& bytes, uint32_t mode) {
    WriteWholeFile(path, bytes);
    ASSERT_TRUE(test_support::SetMode(path, mode)) << path;
  }

  // Root's: a stand-in for /etc/cron.d, a file only root may read, files and a tree anyone may.
  void LayRootFiles() {
    ASSERT_TRUE(test_support::SetMode(root_->path(), 0755));
    for (const char* folder : {"cron.d", "tree", "tree/sub", "registry"})
      fs::create_directory(fs::u8path(root_->File(folder)));
    ASSERT_TRUE(test_support::SetMode(root_->File("registry"), 0700));
    WriteFile(root_->File("cron.d/job"), "17 * * * * root run-parts /etc/cron.hourly\n", 0644);
    WriteFile(root_->File("secret"), kRootSecret, 0600);
    WriteFile(root_->File("owned.txt"), "root's file\n", 0644);
    WriteFile(root_->File("readonly.txt"), "read only\n", 0444);
    WriteFile(root_->File("tree/a.txt"), "a\n", 0644);
    WriteFile(root_->File("tree/sub/b.txt"), "b\n", 0644);
  }

  static void WriteMachineValue() {
    platform::RegistryKey key = platform::RegistryKey::Create(
        platform::Hive::kLocalMachine, "Software\\HostileTest", platform::kKeyAllAccess);
    ASSERT_TRUE(key.IsOpen());
    ASSERT_TRUE(key.SetString("Secret", "root's registry secret"));
  }

  // The release as its vendor publishes it, and what an attacker makes of it.
  void WriteReleases() {
    const std::string payload = kPayload;
    char crc[9];
    std::snprintf(crc, sizeof(crc), "%08X",
                  support::Crc32Update(0, payload.data(), payload.size()));
    const std::string description =
        "<?xml version=\"1.0\"?>\n<Velloro>\n<Product>" + std::string(kProduct) +
        "</Product>\n<UpdateVersion>2.0</UpdateVersion>\n<UpdateType>Silent</UpdateType>\n"
        "<FileList><Directory Name=\"&lt;ApplicationDir&gt;\">\n<File Name=\"hostile-new.dll\" "
        "Size=\"" +
        std::to_string(payload.size()) + "\" CRC=\"" + crc + "\" SHA256=\"" +
        platform::Sha256Hex(platform::Sha256Of(payload)) +
        "\"/>\n</Directory></FileList>\n</Velloro>\n";
    WriteWholeFile(temp_.File("release.xml"), description);
    ASSERT_EQ(Tool({"sign", temp_.File("release.xml"), "--key", keys_->File("vendor.key")}), 0u);
    WriteWholeFile(temp_.File("other.xml"), description);
    ASSERT_EQ(Tool({"sign", temp_.File("other.xml"), "--key", keys_->File("other.key")}), 0u);
    fs::rename(fs::u8path(temp_.File("other.xml.sig")), fs::u8path(temp_.File("other.sig")));
    std::string changed = description;
    changed.replace(changed.find("2.0"), 3, "9.0");
    WriteWholeFile(temp_.File("changed.xml"), changed);
    WriteWholeFile(temp_.File("empty.sig"), "");
    // Where the client leaves its downloads.
    fs::create_directory(fs::u8path(DownloadFolder()));
    WriteWholeFile(test_support::JoinPath(DownloadFolder(), "UpdateFile1"), payload);
  }

  // The attacker's: its library, a library to register, an archive, releases, a folder to fill.
  void LayUserFiles() {
    library_ = temp_.File("hostile_client.so");
    ASSERT_TRUE(platform::CopyFileReplacing(
        test_support::JoinPath(test_support::TestProgramsFolder(), "hostile_client.so"), library_));
    ASSERT_TRUE(platform::CopyFileReplacing(
        test_support::JoinPath(test_support::TestProgramsFolder(), "register_probe.so"),
        temp_.File("probe.so")));
    WriteWholeFile(temp_.File("evil.zip"),
                   test_support::ZipArchive({test_support::ZipFile("job", "* * * * * root sh\n"),
                                             test_support::ZipFile("new-job", "pwned\n")}));
    fs::create_directory(fs::u8path(temp_.File("loot")));
    WriteReleases();
    user_->Own(temp_.path());
  }

  [[nodiscard]] bool WaitForService() const {
    for (int i = 0; i < 300; ++i) {
      if (platform::WaitForPipe(pipe_, 100))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  [[nodiscard]] std::string Fill(std::string text) const {
    const std::pair<std::string, std::string> places[] = {{"{root}", root_->path()},
                                                          {"{user}", temp_.path()},
                                                          {"{app}", client_.path()},
                                                          {"{downloads}", DownloadFolder()}};
    for (const auto& [name, path] : places) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
        text.replace(at, name.size(), path);
    }
    return text;
  }

  // Runs the genuine client as the user with the library preloaded and the plan's requests;
  // the results' lines after the connection's.
  [[nodiscard]] std::vector<std::string> Attack(const std::string& name,
                                                const std::vector<std::string>& requests) {
    const std::string plan = temp_.File("plan-" + name + ".txt");
    std::string text = "PIPE\tVelloro" + std::to_string(number_) + "\n";
    for (const std::string& request : requests)
      text += Fill(request) + "\n";
    WriteWholeFile(plan, text);
    // Through env, so that only the client gets the library, not setpriv before it. An ASan
    // build's client would refuse to start with a library loaded before its runtime.
    EXPECT_EQ(user_->Run("/usr/bin/env", {"LD_PRELOAD=" + library_, "VELLORO_HOSTILE_PLAN=" + plan,
                                          "ASAN_OPTIONS=verify_asan_link_order=0", client_path_}),
              0u);
    std::istringstream results(ReadWholeFile(plan + ".result"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(results, line);)
      lines.push_back(line);
    if (lines.empty() || lines.front() != "PIPE\tconnected") {
      ADD_FAILURE() << "no connection: " << testing::PrintToString(lines);
      return {};
    }
    lines.erase(lines.begin());
    return lines;
  }

  [[nodiscard]] test_support::TreeSnapshot Guarded() const {
    return test_support::TakeTreeSnapshot({root_->path(), client_.path(), temp_.File("loot")});
  }

  const uint32_t number_ = test_support::UniquePermissionManagerNumber();
  const std::string pipe_ = PermissionManager::PermissionManagerPipeName(number_);
  const std::string unit_ = "velloro-permission-manager-" + std::to_string(number_) + ".service";
  std::unique_ptr<test_support::ScopedTempFolder> root_;
  std::unique_ptr<test_support::ScopedTempFolder> keys_;
  std::vector<std::unique_ptr<test_support::ScopedEnvironment>> service_settings_;
  std::unique_ptr<test_support::SystemdStandIn> systemd_;
  std::optional<test_support::OtherUser> user_;
  std::string client_path_;
  std::string library_;
  std::unique_ptr<test_support::SystemLogStandIn> system_log_;
  std::string no_system_log_;
  bool installed_ = false;
};

TEST_F(PermissionManagerHostileTest, EveryRequestOfTheAttackerIsRefusedAndChangesNothing) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForService()) << testing::PrintToString(systemd_->Calls()) << systemd_->Output();

  if (!system_log_)
    std::cout << "The system log is not checked: " << no_system_log_ << "\n";
  size_t messages_before = 0;
  for (const Case& c : Table()) {
    SCOPED_TRACE(c.name);
    const test_support::TreeSnapshot before = Guarded();
    EXPECT_THAT(Attack(c.name, c.requests), ElementsAreArray(c.results));
    std::vector<std::string> changed = test_support::TreeDifferences(before, Guarded());
    // A release taken makes the service's own folders (root's, 0700), and nothing else.
    std::erase_if(changed, [this](const std::string& change) {
      return change.starts_with("added " + root_->File("state")) &&
             change.find(": d mode 40700 owner 0:0 ") != std::string::npos;
    });
    EXPECT_THAT(changed, IsEmpty());
    if (!system_log_)
      continue;
    // Each refusal is logged before its reply goes.
    const std::vector<std::string> all = system_log_->Messages();
    const std::vector<std::string> messages(all.begin() + messages_before, all.end());
    messages_before = all.size();
    for (const std::string& entry : c.logged)
      EXPECT_TRUE(Logged(messages, Fill(entry), client_path_)) << entry << " in\n"
                                                               << testing::PrintToString(messages);
  }
  EXPECT_EQ(ReadWholeFile(root_->File("secret")), kRootSecret);

  // The service still runs and serves a new connection.
  EXPECT_TRUE(systemd_->Running(unit_)) << systemd_->Output();
  EXPECT_THAT(Attack("afterwards", {}), testing::ElementsAre(kStillServing));
  EXPECT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerCheckInstalled"}), 1u);
}

// The same connection installs what the vendor signed: the refusals above are the service's
// judgement, not a library that cannot speak to it.
TEST_F(PermissionManagerHostileTest, AReleaseTheVendorSignedStillInstalls) {
  ASSERT_EQ(test_support::RunProgram(client_path_, {"/PermissionManagerInstall"}), 0u);
  installed_ = true;
  ASSERT_TRUE(WaitForService()) << testing::PrintToString(systemd_->Calls()) << systemd_->Output();

  const test_support::TreeSnapshot before = Guarded();
  EXPECT_THAT(Attack("signed", {"RELEASE\t{user}/release.xml\t{user}/release.xml.sig",
                                "INSTALL\t{downloads}"}),
              testing::ElementsAre("RELEASE\t1\t0\t", StartsWith("INSTALL\t1\t"), kStillServing));
  const std::string installed = client_.File("hostile-new.dll");
  EXPECT_EQ(ReadWholeFile(installed), kPayload);
  EXPECT_EQ(test_support::OwnerOf(installed), (test_support::Ownership{0, 0}));
  EXPECT_THAT(test_support::TreeDifferences(before, Guarded()),
              testing::Contains(StartsWith("added " + installed + ": ")));
}

}  // namespace
