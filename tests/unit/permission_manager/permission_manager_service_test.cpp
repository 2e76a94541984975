// The permission manager's switches over a service manager of the test's: what install,
// uninstall, check-installed and run do, the texts of their boxes, the folder rule, and the
// elevated copy of Windows Vista (a probe program in the client's place).

#include "permission_manager/permission_manager_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/record_fields.h"
#include "permission_manager/piped_file_management.h"
#include "platform/file_system.h"
#include "platform/named_event.h"
#include "platform/named_pipe.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"

namespace {

using PermissionManager::PermissionManagerService;
using platform::ServiceState;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::ScopedEnvironment;
using test_support::ScopedTempFolder;

constexpr uint32_t kVistaBit = 64;
// The box text when the service manager is refused with error 5, the code that refuse_manager
// leads to.
constexpr char kNoRights[] =
    "Unable to install service.\r\nYou may not have permissions to install a Windows service "
    "using the current login credentials.\r\nError ID: 5";

// What the test's service manager was asked, and how it answers.
struct ServiceBook {
  // One text for each call, in order. Tests mostly compare the whole list, so an extra or missing
  // call fails as well as a wrong one.
  std::vector<std::string> calls;
  bool refuse_manager = false;
  bool refuse_create = false;
  bool refuse_start = false;
  // Set by Create, cleared by Delete, and read by Open to choose between a service and an error.
  bool installed = false;
  ServiceState state = ServiceState::kStopped;
  // Queries that still answer "start pending" after a start.
  int pending_queries = 0;
  // Stop controls that still leave it running.
  int stubborn_stops = 0;
};

// Holds only a reference to the book, so what one service object changes is seen by the next one
// opened, and assigning a fresh book resets the state for all of them.
class BookedService final : public platform::IService {
 public:
  explicit BookedService(ServiceBook& book) : book_(book) {}
  bool Control(platform::ServiceControlCode code) override {
    book_.calls.push_back("stop");
    // The count is tested before it is lowered: with 1, the first stop leaves the service running
    // and the second stops it. The control reports success either way, so the caller must query to
    // learn the result.
    if (book_.stubborn_stops-- <= 0)
      book_.state = ServiceState::kStopped;
    return true;
  }
  bool Start() override {
    book_.calls.push_back("start");
    if (book_.refuse_start)
      return false;
    book_.state = book_.pending_queries > 0 ? ServiceState::kStartPending : ServiceState::kRunning;
    return true;
  }
  std::optional<ServiceState> QueryState() override {
    book_.calls.push_back("query");
    // Lowered before the test: with 3 pending queries the first two answer start pending and the
    // third answers running.
    if (book_.state == ServiceState::kStartPending && --book_.pending_queries <= 0)
      book_.state = ServiceState::kRunning;
    return book_.state == ServiceState::kRunning && book_.pending_queries > 0
               ? ServiceState::kStartPending
               : book_.state;
  }
  bool Delete() override {
    book_.calls.push_back("delete");
    book_.installed = false;
    return true;
  }

 private:
  ServiceBook& book_;
};

class BookedManager final : public platform::IServiceManager {
 public:
  explicit BookedManager(ServiceBook& book) : book_(book) {}
  platform::ServiceOpening Open(const std::string& name) override {
    book_.calls.push_back("open " + name);
    platform::ServiceOpening opening;
    if (book_.installed)
      opening.service = std::make_unique<BookedService>(book_);
    else
      opening.error = 1060;  // ERROR_SERVICE_DOES_NOT_EXIST
    return opening;
  }
  platform::ServiceOpening Create(const platform::ServiceDefinition& definition) override {
    // The whole definition becomes one text, in the form that CreateCall() builds for the
    // comparison.
    std::string call =
        "create " + definition.name + " | " + definition.unit_name + " | " + definition.program;
    for (const std::string& argument : definition.arguments)
      call += " " + argument;
    book_.calls.push_back(call);
    platform::ServiceOpening opening;
    if (book_.refuse_create) {
      opening.error = 1073;  // ERROR_SERVICE_EXISTS
      return opening;
    }
    book_.installed = true;
    opening.service = std::make_unique<BookedService>(book_);
    return opening;
  }

 private:
  ServiceBook& book_;
};

class PermissionManagerServiceTest : public testing::Test {
 protected:
  PermissionManagerServiceTest() {
    const std::string run = folder_.File("run");
    std::filesystem::create_directory(std::filesystem::u8path(run));
    // A new folder's rights can depend on the process's umask, so the owner-only rights are set
    // explicitly.
    std::filesystem::permissions(std::filesystem::u8path(run), std::filesystem::perms::owner_all);
    service_folder_ = std::make_unique<ScopedEnvironment>("VELLORO_SERVICE_RUNTIME_DIR", run);
    std::filesystem::create_directory(std::filesystem::u8path(folder_.File("temp")));
    EXPECT_FALSE(config::SetRecordField(record_, "company_name", "Acme").has_value());
    EXPECT_FALSE(config::SetRecordField(record_, "application_name", "Widget").has_value());
    record_.permission_manager_number = number_;
    UseClientIn(folder_.File("app"));
  }

  // The client at `folder` (made when missing) is the probe program, copied there.
  void UseClientIn(const std::string& folder) {
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    const std::string probe =
        test_support::ProgramPath(test_support::TestProgramsFolder(), "exec_probe");
    const std::string client = test_support::ProgramPath(folder, "exec_probe");
    if (platform::LookUpPath(client) == platform::PathKind::kMissing) {
      EXPECT_TRUE(platform::CopyFileReplacing(probe, client));
    }
    // Joining with an empty name leaves a separator at the end of the temporary folder, which
    // ElevatedCopy() needs because it appends the file name directly.
    paths_ = platform::ClientPaths::Of(client, JoinPath(folder_.File("temp"), ""));
  }

  void OnVista() { os_ = {platform::OsPlatform::kWindowsNt, 6, 0, ""}; }

  PermissionManagerService& Service() {
    if (!service_) {
      platform::SystemFactQueries queries;
      queries.os_version = [this] { return os_; };
      system_info_ = std::make_unique<platform::SystemInfo>(queries);
      PermissionManager::PermissionManagerHost host{
          .record = record_,
          .paths = paths_,
          .system_info = *system_info_,
          .message_boxes = boxes_,
          .clock = clock_,
          .file_managers = factory_,
          .release_key = &release_key_,
          .make_release_requests = {},
          .before_serving = {},
      };
      host.open_service_manager = [this](platform::ServiceManagerAccess access) {
        book_.calls.push_back(access == platform::ServiceManagerAccess::kConnect
                                  ? "manager connect"
                                  : "manager create");
        platform::ServiceManagerOpening opening;
        if (book_.refuse_manager)
          opening.error = 5;  // ERROR_ACCESS_DENIED
        else
          opening.manager = std::make_unique<BookedManager>(book_);
        return opening;
      };
      host.run_as_service = [this](const std::string& name, platform::ServiceHooks hooks) {
        book_.calls.push_back("run as " + name);
        return run_as_service_ ? run_as_service_(std::move(hooks)) : false;
      };
      host.end_process = [this](uint32_t code) { exit_codes_.push_back(code); };
      service_ = std::make_unique<PermissionManagerService>(std::move(host));
    }
    return *service_;
  }

  // The stop event held by the test: a permission manager of this number runs.
  platform::NamedEvent HoldStopEvent() {
    platform::NamedEvent::Outcome outcome{};
    platform::NamedEvent event = platform::NamedEvent::CreateOrOpen(
        PermissionManager::NamesOf(record_).stop_event_name, outcome);
    // If the event already existed, something else would hold the name and the test would not
    // control whether a permission manager seems to run.
    EXPECT_EQ(outcome, platform::NamedEvent::Outcome::kCreated);
    return event;
  }

  // Also checks that each box has the error caption and icon and no owner window, so the tests
  // need to compare only the texts.
  [[nodiscard]] std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const test_support::ShownMessageBox& box : boxes_.shown) {
      EXPECT_EQ(box.caption, "Error");
      EXPECT_EQ(box.style, platform::kMessageBoxIconError);
      EXPECT_EQ(box.owner, 0);
      texts.push_back(box.text);
    }
    return texts;
  }

  [[nodiscard]] std::string ServiceName() const {
    return "Acme: Widget update permissions manager. " + std::to_string(number_) + ".";
  }
  [[nodiscard]] std::string CreateCall(const std::string& program) const {
    return "create " + ServiceName() + " | velloro-permission-manager-" + std::to_string(number_) +
           " | " + program + " -PermissionManagerRun";
  }
  [[nodiscard]] std::string ElevatedCopy() const {
    return paths_.temporary_folder + "Update_Permissions_exec_probe.exe";
  }

  ScopedTempFolder folder_;
  std::unique_ptr<ScopedEnvironment> service_folder_;
  ScopedEnvironment probe_log_{"VELLORO_EXEC_PROBE_LOG", folder_.File("probe.log")};
  const uint32_t number_ = test_support::UniquePermissionManagerNumber();
  config::ClientConfiguration record_{};
  platform::ClientPaths paths_;
  platform::OsVersion os_{platform::OsPlatform::kWindowsNt, 6, 1, ""};
  std::unique_ptr<platform::SystemInfo> system_info_;
  test_support::RecordingMessageBoxes boxes_;
  test_support::FakeClock clock_;
  PermissionManager::FileManagerFactory factory_{
      number_, [](const std::string&, uint32_t) { return false; }};
  // Only a client that carries a key has a permission manager.
  config::ReleaseKey release_key_{config::ReleaseKey::State::kKey, {}, {}};
  ServiceBook book_;
  std::function<bool(platform::ServiceHooks)> run_as_service_;
  std::vector<uint32_t> exit_codes_;
  std::unique_ptr<PermissionManagerService> service_;
};

TEST_F(PermissionManagerServiceTest, NamesComeFromTheRecord) {
  const PermissionManager::PermissionManagerNames names = PermissionManager::NamesOf(record_);
  EXPECT_EQ(names.service_name, ServiceName());
  EXPECT_EQ(names.pipe_name, "\\\\.\\pipe\\Velloro" + std::to_string(number_));
  EXPECT_EQ(names.stop_event_name, "VelloroStop" + std::to_string(number_));
  // The number is printed as signed, so 0xFFFFFFFF becomes -1 and its minus sign follows the
  // hyphen of the name.
  record_.permission_manager_number = 0xFFFFFFFFu;
  EXPECT_EQ(PermissionManager::NamesOf(record_).unit_name, "velloro-permission-manager--1");
}

TEST_F(PermissionManagerServiceTest, InstallSwitchesInstallThisClientHere) {
  for (const char* command_line : {"/permissionMANAGERinstall", "-PermissionsManagerInstall"}) {
    SCOPED_TRACE(command_line);
    book_ = {};
    EXPECT_TRUE(Service().PermissionManagerDispatch(command_line));
    EXPECT_EQ(book_.calls,
              (std::vector<std::string>{"manager create", CreateCall(paths_.client_path), "start",
                                        "query"}));
  }
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(clock_.Sleeps().empty());
  EXPECT_FALSE(Service().PermissionManagerDispatch("/CheckNow"));
}

// On Vista a bare install switch goes to the elevated copy, but a given path is installed by this
// process. The quotes and the trailing space are taken off the path before it reaches the service
// manager.
TEST_F(PermissionManagerServiceTest, AnInstallPathIsInstalledWithoutTheElevatedCopy) {
  OnVista();
  EXPECT_TRUE(
      Service().PermissionManagerDispatch("/PermissionManagerInstall \"C:\\Other\\client.exe\" "));
  EXPECT_EQ(book_.calls[1], CreateCall("C:\\Other\\client.exe"));
  EXPECT_EQ(platform::LookUpPath(ElevatedCopy()), platform::PathKind::kMissing);
}

TEST_F(PermissionManagerServiceTest, TheVendorToolsOwnFolderIsRefused) {
  const std::string base = folder_.File("build");
  UseClientIn(JoinPath(base, "UpdateClient"));
  // A client in UpdateClient is refused only once UpdateServer stands beside that folder. The
  // dispatch returns true both times, since the switch was recognised even when the answer is a
  // box.
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerInstall"));
  EXPECT_EQ(book_.calls.size(), 4u);  // no sibling UpdateServer yet: installed
  std::filesystem::create_directory(std::filesystem::u8path(JoinPath(base, "UpdateServer")));
  book_ = {};
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerInstall"));
  EXPECT_TRUE(book_.calls.empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Do not install the permission manager in this directory, as it "
                            "blocks the Velloro configuration tool from rebuilding the update "
                            "client executable. For testing, create a separate directory and "
                            "install the permission manager over there.\r\nError ID: " +
                            std::to_string(static_cast<int32_t>(platform::LastErrorCode()))});
}

TEST_F(PermissionManagerServiceTest, InstallWhileOneRunsDoesNothingAndSaysNothing) {
  const platform::NamedEvent running = HoldStopEvent();
  // The held event alone ends the installation, before the service manager is opened.
  EXPECT_FALSE(Service().InstallService(""));
  EXPECT_TRUE(book_.calls.empty());
  EXPECT_TRUE(boxes_.shown.empty());
}

// The failures follow the order of the steps. A refused manager or creation returns false, but a
// failed start returns true, as the service has been created by then.
TEST_F(PermissionManagerServiceTest, InstallFailuresAreShown) {
  book_.refuse_manager = true;
  EXPECT_FALSE(Service().InstallService(""));
  book_.refuse_manager = false;
  book_.refuse_create = true;
  EXPECT_FALSE(Service().InstallService(""));
  book_.refuse_create = false;
  book_.refuse_start = true;
  EXPECT_TRUE(Service().InstallService(""));
  const std::vector<std::string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], kNoRights);
  EXPECT_EQ(texts[1],
            "Unable to install service. Most likely it already exists.\r\nError ID: 1073");
  // Only the first 58 characters, up to the error label, are compared, because the fake start sets
  // no error number of its own.
  EXPECT_EQ(texts[2].substr(0, 58), "Unable to start the Permission Manager service.\r\nError ID:");
}

TEST_F(PermissionManagerServiceTest, InstallWaitsWhileTheServiceStartsAtMostSevenTimes) {
  book_.pending_queries = 3;
  EXPECT_TRUE(Service().InstallService(""));
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{5000, 5000}));
  book_ = {};
  book_.pending_queries = 100;
  clock_.ForgetSleeps();
  EXPECT_TRUE(Service().InstallService(""));
  EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>(7, 5000));
}

TEST_F(PermissionManagerServiceTest, UninstallStopsTheServersAndRemovesTheService) {
  // Never installed: the stop event is set and the servers get their time, nothing else.
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerUninstall"));
  EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>{5000});
  const std::string open = "open velloro-permission-manager-" + std::to_string(number_);
  const std::string open_name = test_support::IsWindows() ? "open " + ServiceName() : open;
  EXPECT_EQ(book_.calls, (std::vector<std::string>{"manager connect", open_name}));

  struct Case {
    ServiceState state;
    int stubborn_stops;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {ServiceState::kStopped, 0, {"query", "delete"}},
      {ServiceState::kRunning, 1, {"query", "stop", "query", "stop", "query", "delete"}},
      {ServiceState::kRunning, 5, {"query", "stop", "query", "stop", "query", "stop", "query"}},
  };
  for (const Case& test : cases) {
    book_ = {};
    book_.installed = true;
    book_.state = test.state;
    book_.stubborn_stops = test.stubborn_stops;
    EXPECT_TRUE(Service().UninstallService());
    std::vector<std::string> expected = {"manager connect", open_name};
    expected.insert(expected.end(), test.calls.begin(), test.calls.end());
    EXPECT_EQ(book_.calls, expected);
  }
  book_.refuse_manager = true;
  EXPECT_FALSE(Service().UninstallService());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "Unable to uninstall service.\r\nYou may not have permissions to "
                            "install a Windows service using the current login "
                            "credentials.\r\nError ID: 5"});
}

TEST_F(PermissionManagerServiceTest, AClientWithoutAReleaseKeyHasNoService) {
  release_key_.state = config::ReleaseKey::State::kNone;
  bool ran = false;
  run_as_service_ = [&ran](platform::ServiceHooks hooks) {
    hooks.run();
    ran = true;
    return true;
  };
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerInstall \"C:\\App\\x.exe\""));
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerRun"));
  // Nothing was created; the run ended before it listened, and both said why.
  EXPECT_EQ(book_.calls, std::vector<std::string>{"run as " + ServiceName()});
  EXPECT_TRUE(ran);
  EXPECT_FALSE(platform::WaitForPipe(PermissionManager::NamesOf(record_).pipe_name, 100));
  const std::string refusal =
      std::string(PermissionManager::kKeylessServiceText) + "\r\nError ID: 0";
  ASSERT_EQ(boxes_.shown.size(), 1u) << "the service's own box is not shown";
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{refusal});
}

// The exit code is the answer: 0 when no stop event of this number exists, 1 while one is held.
TEST_F(PermissionManagerServiceTest, CheckInstalledEndsTheProcessWithTheAnswer) {
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerCheckInstalled"));
  {
    const platform::NamedEvent running = HoldStopEvent();
    EXPECT_TRUE(Service().PermissionManagerDispatch("-permissionmanagercheckinstalled"));
  }
  EXPECT_EQ(exit_codes_, (std::vector<uint32_t>{0, 1}));
}

TEST_F(PermissionManagerServiceTest, RunServesThePipeUntilTheServiceIsStopped) {
  bool served = false;
  run_as_service_ = [&served, this](platform::ServiceHooks hooks) {
    std::thread service(hooks.run);
    const std::string pipe = PermissionManager::NamesOf(record_).pipe_name;
    for (int i = 0; i < 200 && !platform::WaitForPipe(pipe, 100); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // This test program is the server's own executable.
    served = PermissionManager::PipedFileManagement(pipe).IsConnected();
    hooks.stop();
    service.join();
    return true;
  };
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerRun"));
  EXPECT_TRUE(served);
  EXPECT_EQ(book_.calls, std::vector<std::string>{"run as " + ServiceName()});
  EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>{5000});
}

TEST_F(PermissionManagerServiceTest, TheServiceShowsNoBoxes) {
  // Another server holds the pipe: listening fails at once.
  test_support::TestPipeServer other({.permission_manager_number = number_});
  run_as_service_ = [](platform::ServiceHooks hooks) {
    hooks.run();
    return true;
  };
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerRun"));
  EXPECT_TRUE(boxes_.shown.empty());
  // Outside the service the same failure is shown.
  Service().RunPipeServer(true);
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].substr(0, 29), "Unable to create a named pipe");
}

TEST_F(PermissionManagerServiceTest, VistaHandsInstallAndUninstallToTheElevatedCopy) {
  OnVista();
  // The copy gets the switch without its slash or hyphen, then the client's path as a second
  // argument, so that it acts on the client and not on itself.
  EXPECT_TRUE(Service().PermissionManagerDispatch("/PermissionManagerInstall"));
  EXPECT_TRUE(Service().PermissionManagerDispatch("-PermissionManagerUninstall"));
  // The copy (the probe here) got the switch and the client's path; this process did nothing.
  EXPECT_EQ(ReadWholeFile(folder_.File("probe.log")),
            "start\tUpdate_Permissions_exec_probe.exe\tPermissionManagerInstall\t" +
                paths_.client_path +
                "\nstart\tUpdate_Permissions_exec_probe.exe\tPermissionManagerUninstall\t" +
                paths_.client_path + "\n");
  EXPECT_TRUE(book_.calls.empty());
  EXPECT_TRUE(boxes_.shown.empty());
}

// The running program is already the Update_Permissions_ copy in the temporary folder. It must do
// the work in its own process; handing over again would start copy after copy.
TEST_F(PermissionManagerServiceTest, TheElevatedCopyActsItself) {
  OnVista();
  UseClientIn(folder_.File("temp"));
  const std::string copy = JoinPath(folder_.File("temp"), "Update_Permissions_exec_probe.exe");
  ASSERT_TRUE(platform::CopyFileReplacing(paths_.client_path, copy));
  paths_ = platform::ClientPaths::Of(copy, paths_.temporary_folder);
  EXPECT_TRUE(Service().PermissionManagerDispatch("PermissionManagerInstall \"C:\\App\\x.exe\""));
  EXPECT_EQ(book_.calls[1], CreateCall("C:\\App\\x.exe"));
  EXPECT_EQ(platform::LookUpPath(folder_.File("probe.log")), platform::PathKind::kMissing);
}

TEST_F(PermissionManagerServiceTest, ElevatedActionsOnlyOnVista) {
  // On version 6.1 the result is false and no copy is made, which leaves the action to the caller.
  EXPECT_FALSE(Service().RunElevatedAction("PermissionManagerInstall", true));
  EXPECT_EQ(platform::LookUpPath(ElevatedCopy()), platform::PathKind::kMissing);
  service_.reset();
  OnVista();
  // This client does not exist, so the copy fails. The result is still true: the action was taken
  // up, and the box tells of the failure.
  paths_ = platform::ClientPaths::Of(folder_.File("app\\missing.exe"), paths_.temporary_folder);
  EXPECT_TRUE(Service().RunElevatedAction("PermissionManagerInstall", true));
  // The copy that could not be made is named, and nothing is started.
  const std::vector<std::string> texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string expected = "Unable to create the file: " + paths_.temporary_folder +
                               "Update_Permissions_missing.exe\r\nError ID: ";
  EXPECT_EQ(texts[0].substr(0, expected.size()), expected);
  EXPECT_EQ(platform::LookUpPath(folder_.File("probe.log")), platform::PathKind::kMissing);
}

TEST_F(PermissionManagerServiceTest, ActivationOnlyWhereItIsNeeded) {
  // Not Vista: nothing to do.
  EXPECT_TRUE(Service().ActivatePermissionManager(false));
  EXPECT_TRUE(Service().ReleasePermissionManager());
  // The old service was built for version 6.1; the next call of Service() builds one that sees
  // Vista.
  service_.reset();
  OnVista();
  // A copy that ends at once runs no server: the activation fails.
  EXPECT_FALSE(Service().ActivatePermissionManager(false));
  // Activation passes the switch alone, with no client path. The probe ends without opening a
  // pipe, so the factory's flag stays false.
  EXPECT_EQ(ReadWholeFile(folder_.File("probe.log")),
            "start\tUpdate_Permissions_exec_probe.exe\tPermissionManagerActivate\n");
  EXPECT_FALSE(factory_.PipeReachable());
  // A reachable pipe needs no copy.
  factory_.SetPipeReachable(true);
  EXPECT_TRUE(Service().ActivatePermissionManager(false));
  EXPECT_TRUE(Service().ReleasePermissionManager());
  EXPECT_TRUE(factory_.PipeReachable());  // not ours to end
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
