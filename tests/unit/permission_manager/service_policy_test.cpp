// The installed permission manager as a client that has passed the peer check sees it: a
// process that runs the genuine client but sends requests of its own. Every file request is
// answered with its failure and changes nothing, the farewell is ignored, a release is only
// taken with the vendor's signature, and the connection serves on after each refusal. (On
// Linux the same is run against the service as root with a library preloaded into the client:
// tests/e2e.)

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "permission_manager/pipe_protocol.h"
#include "permission_manager/service_installation_client.h"
#include "platform/file_system.h"
#include "platform/named_pipe.h"
#include "platform/process_control.h"
#include "support/test_files.h"
#include "support/test_pipe_server.h"

namespace {

using namespace PermissionManager;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using testing::HasSubstr;

// A request written byte by byte, as a hostile client would.
std::string Request(PipeRequest code, const void* payload, size_t size) {
  // The code fills the first four bytes in the machine's own byte order and the payload follows at
  // offset 4, so a 16-byte payload makes a 20-byte request.
  std::string bytes(sizeof(uint32_t) + size, '\0');
  const auto value = static_cast<uint32_t>(code);
  std::memcpy(bytes.data(), &value, sizeof(value));
  std::memcpy(bytes.data() + sizeof(value), payload, size);
  return bytes;
}

// Sends the payload object's bytes just as they lie in memory, so it must be a plain struct
// without pointers. The tests start text payloads from {} so that no stray memory goes out with
// them.
template <typename Payload>
std::string Request(PipeRequest code, const Payload& payload) {
  return Request(code, &payload, sizeof(payload));
}

// Gives each test its own server, folder and connection. The order of the members matters: pipe_
// connects to the name server_ gives, so server_ must be constructed first. Destruction runs the
// other way, which closes the connection before the server goes.
class ServicePolicyTest : public testing::Test {
 protected:
  // Sends the request and reads a reply of `reply_size` bytes; none when the connection ended.
  std::optional<std::string> Ask(const std::string& request, size_t reply_size,
                                 const std::string& data = {}) {
    if (!pipe_.Write({{reinterpret_cast<const uint8_t*>(request.data()), request.size()}}))
      return std::nullopt;
    // The data goes out as a second write, after the request itself. An empty string sends
    // nothing, so a request without data is a single write.
    if (!data.empty() &&
        !pipe_.Write({{reinterpret_cast<const uint8_t*>(data.data()), data.size()}})) {
      return std::nullopt;
    }
    // With a reply_size of 0 nothing is read and the result is an empty string, which still counts
    // as a value. ASSERT_TRUE(Ask(request, 0)) therefore says only that the write went through,
    // not that the service has handled the request yet.
    std::string reply(reply_size, '\0');
    if (reply_size > 0 && !pipe_.ReadExact(reply.data(), reply.size()))
      return std::nullopt;
    return reply;
  }
  // The reply must hold at least four bytes, as the copy does not check its length.
  [[nodiscard]] static uint32_t Number(const std::string& reply) {
    uint32_t value = 0;
    std::memcpy(&value, reply.data(), sizeof(value));
    return value;
  }
  // Still served: the greeting comes back.
  bool Greeted() {
    // Also serves as a checkpoint. The greeting follows earlier requests on the same connection,
    // so its answer shows that the service has got past them. It shows too that they left no
    // surplus reply bytes, which would be read here in place of the greeting.
    const std::optional<std::string> reply =
        Ask(Request(PipeRequest::kGreeting, kGreeting.data(), kGreetingSize), kGreetingSize);
    return reply && *reply == kGreeting;
  }

  test_support::ScopedTempFolder folder_;
  test_support::TestPipeServer server_{{.as_service = true}};
  // A failed connection does not stop the fixture, so the tests look at pipe_.IsOpen() before they
  // send anything.
  platform::PipeConnection pipe_ = platform::PipeConnection::Connect(server_.pipe_name());
};

TEST_F(ServicePolicyTest, EveryFileRequestIsRefusedAndTheConnectionServesOn) {
  const std::string secret = folder_.File("secret.txt");
  const std::string target = folder_.File("target.txt");
  WriteWholeFile(secret, "only the service may read this");
  WriteWholeFile(target, "stays as it is");
  ASSERT_TRUE(pipe_.IsOpen());
  ASSERT_TRUE(Greeted());

  // Each payload is chosen so that carrying it out would leave a trace the end of the test looks
  // for. This one would create planted.txt.
  OpenPayload open{
      platform::kGenericRead | platform::kGenericWrite, platform::kCreateAlways, 0, {}};
  EncodeTextField(folder_.File("planted.txt"), open.path);
  OpenPayload read_open{platform::kGenericRead, platform::kOpenExisting, 0, {}};
  EncodeTextField(secret, read_open.path);
  // Used for both MOVE and COPY: a move would take secret.txt away, and either would make
  // copied.txt.
  TwoPathPayload two{};
  EncodeTextField(secret, two.source);
  EncodeTextField(folder_.File("copied.txt"), two.destination);
  // One path serves DELETE, GET_ATTRIBUTES, DELETE_TREE and REGISTER_SERVER, so target.txt must
  // outlive all four.
  PathPayload path{};
  EncodeTextField(target, path.path);
  PathPayload folder{};
  EncodeTextField(folder_.File("made"), folder.path);
  SetAttributesPayload attributes{};
  EncodeTextField(target, attributes.path);
  attributes.attributes = platform::kFileAttributeReadOnly;
  WriteRegistryPayload registry{};
  EncodeTextField("HKEY_LOCAL_MACHINE\\Software\\Planted", registry.key_path);
  EncodeTextField("Run", registry.value_name);
  EncodeTextField("Add REG_SZ=planted", registry.action);
  ReadRegistryPayload read_registry{};
  EncodeTextField("HKEY_LOCAL_MACHINE\\Software\\Planted\\Run", read_registry.value_path);
  EncodeTextField("REG_SZ", read_registry.type);
  UnzipPayload unzip{};
  EncodeTextField(secret, unzip.archive_path);
  EncodeTextField(folder_.File("unzipped"), unzip.folder);
  // Both OPEN rows expect 0, so the connection was never given a file with the number 1. The
  // requests that use it must fail all the same and not upset the connection.
  const FileNumberPayload first_file{1};
  const ReadPayload read{1, 100};
  const FileTimePayload times{1, 1, 1, 1};

  struct Row {
    const char* name;
    std::string request;
    size_t reply_size;
    uint32_t failure;  // what the first 4 bytes of the reply say
    std::string data = {};
  };
  // The order counts: the refusals are later picked by index, 6 for MOVE and 13 for
  // WRITE_REGISTRY, so a row put in before them shifts both. Failure is mostly 0, but
  // GET_ATTRIBUTES answers with all bits set and UNZIP with a code of its own. READ asks for 100
  // bytes and expects only a four-byte 0. READ_REGISTRY always returns 512 bytes, of which the
  // first four are checked.
  const std::vector<Row> rows = {
      {"OPEN to write", Request(PipeRequest::kOpen, open), 4, 0},
      {"OPEN to read", Request(PipeRequest::kOpen, read_open), 4, 0},
      {"WRITE", Request(PipeRequest::kWrite, first_file), 4, 0, "planted bytes"},
      {"READ", Request(PipeRequest::kRead, read), 4, 0},
      {"CLOSE", Request(PipeRequest::kClose, first_file), 4, 0},
      {"SET_FILE_TIME", Request(PipeRequest::kSetFileTime, times), 4, 0},
      {"MOVE", Request(PipeRequest::kMove, two), 4, 0},
      {"COPY", Request(PipeRequest::kCopy, two), 4, 0},
      {"DELETE", Request(PipeRequest::kDelete, path), 4, 0},
      {"GET_ATTRIBUTES", Request(PipeRequest::kGetAttributes, path), 4, 0xFFFFFFFFu},
      {"CREATE_DIRECTORY", Request(PipeRequest::kCreateDirectory, folder), 4, 0},
      {"DELETE_TREE", Request(PipeRequest::kDeleteTree, path), 4, 0},
      {"SET_ATTRIBUTES", Request(PipeRequest::kSetAttributes, attributes), 4, 0},
      {"WRITE_REGISTRY", Request(PipeRequest::kWriteRegistry, registry), 4, 0},
      {"READ_REGISTRY", Request(PipeRequest::kReadRegistry, read_registry), 512, 0},
      {"UNZIP", Request(PipeRequest::kUnzip, unzip), 4, static_cast<uint32_t>(kUnzipCannotOpen)},
      {"REGISTER_SERVER", Request(PipeRequest::kRegisterServer, path), 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the WRITE row carries data. The greeting after it shows that those bytes were not taken
    // for the next request.
    const std::optional<std::string> reply = Ask(row.request, row.reply_size, row.data);
    // Must be an ASSERT: without a reply there is nothing for Number to read, and the later rows
    // would have no connection.
    ASSERT_TRUE(reply) << "the connection ended";
    EXPECT_EQ(Number(*reply), row.failure);
    EXPECT_TRUE(Greeted()) << "the connection serves on";
  }
  // Nothing changed, nothing was handed over.
  EXPECT_EQ(ReadWholeFile(target), "stays as it is");
  EXPECT_EQ(platform::ReadAttributes(target) & platform::kFileAttributeReadOnly, 0u);
  EXPECT_EQ(ReadWholeFile(secret), "only the service may read this");
  for (const char* made : {"planted.txt", "copied.txt", "made", "unzipped"})
    EXPECT_EQ(platform::LookUpPath(folder_.File(made)), platform::PathKind::kMissing) << made;
  // Each refusal is reported, with what it named.
  const std::vector<std::string> refusals = server_.Refusals();
  // One report for each row, and none for the greetings in between. The ASSERT also guards the
  // fixed indexes below.
  ASSERT_EQ(refusals.size(), rows.size());
  EXPECT_THAT(refusals[6], HasSubstr("MOVE " + secret + " -> "));
  EXPECT_THAT(refusals[13], HasSubstr("WRITE_REGISTRY HKEY_LOCAL_MACHINE\\Software\\Planted Run"));
}

TEST_F(ServicePolicyTest, TheFarewellIsIgnoredAndAReleaseNeedsTheInstaller) {
  ASSERT_TRUE(pipe_.IsOpen());
  const std::string farewell = Request(PipeRequest::kFarewell, kFarewell.data(), kFarewellSize);
  // A farewell gets no reply, so success here means only that it was sent. The greeting that
  // follows makes sure it was dealt with before Farewells() is read.
  ASSERT_TRUE(Ask(farewell, 0));
  EXPECT_TRUE(Greeted());
  EXPECT_TRUE(server_.Farewells().empty());
  // An ended server could still finish serving this connection, so check as well that its pipe can
  // be reached by name.
  EXPECT_TRUE(platform::WaitForPipe(server_.pipe_name(), 1000));

  // This server was given nothing to install releases with: it says so, and installs nothing.
  PipeServiceInstaller installer(server_.pipe_name());
  // The installer is given only the pipe's name and runs while pipe_ is still connected. The
  // greeting at the end shows that its refusal left that connection alone.
  const ServiceInstallation result =
      installer.Install({"<Velloro/>", "velloro-signature 1\n"}, folder_.path());
  EXPECT_EQ(result.outcome, ServiceInstallation::Outcome::kRefused);
  EXPECT_EQ(result.refusal, "This permission manager installs no releases.");
  EXPECT_TRUE(Greeted());
}

// Records what the connection's requests asked of the service.
struct Asked {
  std::mutex mutex;
  int connections = 0;
  int releases = 0;
  std::vector<std::string> release_connections;
  // "connection:folder|name", "connection:folder".
  std::vector<std::string> staged;
  std::vector<std::string> installs;
  // What TakeRelease answers. Empty accepts the release; any other text refuses it with that
  // reason.
  std::string refusal;
};

// Each object keeps the connection number it was made with and puts it before what it records, so
// the test can tell whether several requests came over the same connection.
class RecordingRequests final : public IReleaseRequests {
 public:
  RecordingRequests(std::shared_ptr<Asked> asked, int connection)
      : asked_(std::move(asked)), connection_(std::to_string(connection)) {}
  std::string TakeRelease(std::string_view, std::string_view) override {
    const std::lock_guard lock(asked_->mutex);
    ++asked_->releases;
    asked_->release_connections.push_back(connection_);
    return asked_->refusal;
  }
  std::string StageAhead(const std::string& folder, const std::string& name) override {
    const std::lock_guard lock(asked_->mutex);
    asked_->staged.push_back(connection_ + ":" + folder + "|" + name);
    return {};
  }
  InstallOutcome Install(const std::string& folder) override {
    const std::lock_guard lock(asked_->mutex);
    asked_->installs.push_back(connection_ + ":" + folder);
    return {true, "\tinstalled\r\n"};
  }

 private:
  std::shared_ptr<Asked> asked_;
  std::string connection_;
};

TEST(ServiceInstallationClientTest, TheDownloadsAreNamedAheadOnTheConnectionThatInstalls) {
  const auto asked = std::make_shared<Asked>();
  // The server calls this to get the object that handles releases. Counting up before use numbers
  // the first connection 1. The lambda holds its own shared_ptr, so the record lives as long as
  // the server may still call it.
  test_support::TestPipeServer server({.as_service = true, .make_release_requests = [asked] {
                                         const std::lock_guard lock(asked->mutex);
                                         return std::make_unique<RecordingRequests>(
                                             asked, ++asked->connections);
                                       }});
  const SignedRelease release{"<Velloro/>", "velloro-signature 1\n"};
  {
    PipeServiceInstaller installer(server.pipe_name());
    // Three calls with the same release must lead to a single TakeRelease: the first hands it
    // over, and the others rely on that.
    installer.StageAhead(release, "/home/user/downloads", "UpdateFile1");
    installer.StageAhead(release, "/home/user/downloads", "UpdateFile2");
    const ServiceInstallation result = installer.Install(release, "/home/user/downloads");
    EXPECT_EQ(result.outcome, ServiceInstallation::Outcome::kInstalled);
    EXPECT_EQ(result.log_text, "\tinstalled\r\n");
  }
  {
    const std::lock_guard lock(asked->mutex);
    // One connection took the release, heard of the downloads and installed.
    ASSERT_EQ(asked->releases, 1);
    // Taken from the record instead of assuming "1", because the test cares that the connection is
    // the same, not which number it has.
    const std::string& connection = asked->release_connections[0];
    EXPECT_THAT(asked->staged,
                testing::ElementsAre(connection + ":/home/user/downloads|UpdateFile1",
                                     connection + ":/home/user/downloads|UpdateFile2"));
    EXPECT_THAT(asked->installs, testing::ElementsAre(connection + ":/home/user/downloads"));
    // Takes effect at the next TakeRelease. The first installer is already gone, so the one below
    // has to hand the release over anew.
    asked->refusal = "The release has expired.";
  }

  // A release refused when the first download arrived is not installed, nor handed over again.
  PipeServiceInstaller installer(server.pipe_name());
  // This hands the release over and meets the refusal. Install must then report that same reason
  // without asking again: releases goes from 1 to 2, not 3, while the two stagings and the one
  // installation stay as they were.
  installer.StageAhead(release, "/home/user/downloads", "UpdateFile1");
  const ServiceInstallation result = installer.Install(release, "/home/user/downloads");
  EXPECT_EQ(result.outcome, ServiceInstallation::Outcome::kRefused);
  EXPECT_EQ(result.refusal, "The release has expired.");
  const std::lock_guard lock(asked->mutex);
  EXPECT_EQ(asked->releases, 2);
  EXPECT_EQ(asked->staged.size(), 2u);
  EXPECT_EQ(asked->installs.size(), 1u);
}

TEST_F(ServicePolicyTest, AStageWithoutAReleaseCopiesNothing) {
  ASSERT_TRUE(pipe_.IsOpen());
  StagePayload stage{};
  EncodeTextField(folder_.path(), stage.download_folder);
  EncodeTextField("UpdateFile1", stage.file_name);
  // STAGE has no reply either, so its refusal shows up only in the server's report. The greeting
  // comes first so that the report is complete when it is read.
  ASSERT_TRUE(Ask(Request(PipeRequest::kStage, stage), 0));
  EXPECT_TRUE(Greeted());
  const std::vector<std::string> refusals = server_.Refusals();
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_THAT(refusals[0], HasSubstr("STAGE " + folder_.path() + " UpdateFile1: "));
}

TEST(TemporaryServerTest, AFarewellEndsItOnlyFromTheClientThatStartedIt) {
  const std::string farewell = Request(PipeRequest::kFarewell, kFarewell.data(), kFarewellSize);
  for (const bool from_starter : {false, true}) {
    SCOPED_TRACE(from_starter ? "the starter" : "another process of the client");
    const uint32_t own = platform::CurrentProcessId();
    // The test process is itself the client, so its own id plays the starter, and own + 1 stands
    // for any other process.
    test_support::TestPipeServer server({.farewell_only_from = from_starter ? own : own + 1});
    platform::PipeConnection pipe = platform::PipeConnection::Connect(server.pipe_name());
    ASSERT_TRUE(pipe.Write({{reinterpret_cast<const uint8_t*>(farewell.data()), farewell.size()}}));
    // A greeting after it is answered only while the farewell was ignored.
    const std::string greeting = Request(PipeRequest::kGreeting, kGreeting.data(), kGreetingSize);
    // The write must go through in both cases. Only the read tells them apart: it succeeds after
    // an ignored farewell and fails after an accepted one.
    ASSERT_TRUE(pipe.Write({{reinterpret_cast<const uint8_t*>(greeting.data()), greeting.size()}}));
    char answer[kGreetingSize] = {};
    EXPECT_EQ(pipe.ReadExact(answer, sizeof(answer)), !from_starter);
    EXPECT_EQ(server.Farewells().size(), from_starter ? 1u : 0u);
  }
}

TEST_F(ServicePolicyTest, AReleaseOverItsSizeEndsTheConnectionBeforeItIsRead) {
  ASSERT_TRUE(pipe_.IsOpen());
  // Only the two sizes are sent, with no release bytes behind them. The first is small and the
  // second is one byte over its limit, so the connection has to end on the announced size alone.
  const ReleasePayload sizes{16, kMaxSignatureBytes + 1};
  ASSERT_TRUE(Ask(Request(PipeRequest::kRelease, sizes), 0));
  EXPECT_FALSE(Greeted());
}

}  // namespace
