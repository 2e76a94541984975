#include "permission_manager/pipe_server.h"

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/file_system.h"
#include "platform/named_event.h"

namespace PermissionManager {
namespace {

class PipeStream final : public IPipeStream {
 public:
  explicit PipeStream(platform::PipeConnection& pipe) : pipe_(pipe) {}

  bool ReadExact(void* buffer, size_t count) override { return pipe_.ReadExact(buffer, count); }
  std::optional<size_t> ReadSome(void* buffer, size_t count) override {
    return pipe_.ReadSome(buffer, count);
  }
  bool WriteReply(const void* data, size_t count) override {
    return pipe_.Write({{static_cast<const uint8_t*>(data), count}}) && pipe_.Flush();
  }
  bool InputWaiting() override { return pipe_.InputWaiting(); }
  // Windows never has more than one reply waiting (nothing is read ahead there), so each is
  // still flushed on its own.
  bool WriteReplies(std::span<const std::span<const uint8_t>> replies) override {
    return pipe_.WriteEach(replies) && pipe_.Flush();
  }

 private:
  platform::PipeConnection& pipe_;
};

// What every connection thread shares with the loop, and keeps while the loop may have ended.
struct Shared {
  std::function<bool(const platform::ExecutableIdentity&)> is_trusted_peer;
  ServeOptions serve;
  std::function<void(const std::string&)> report_refusal;
  std::optional<uint32_t> farewell_only_from;
};

// Who sent a request, for the system's log: the process, its user and what it runs.
std::string PeerText(const platform::PipeConnection& connection) {
  std::string text;
  if (const std::optional<platform::PeerProcess> process = connection.PeerProcessInfo())
    text = "process " + std::to_string(process->process_id) + " of " + process->user;
  if (const std::optional<platform::ExecutableIdentity> peer = connection.PeerExecutable())
    text += (text.empty() ? "" : ", ") + peer->path;
  return text.empty() ? "an unknown process" : text;
}

// A peer whose executable cannot be determined is refused without asking the callback.
bool IsTrusted(const Shared& shared, const platform::PipeConnection& connection) {
  const std::optional<platform::ExecutableIdentity> peer = connection.PeerExecutable();
  return peer.has_value() && shared.is_trusted_peer(*peer);
}

void ServeChecked(const std::shared_ptr<const Shared>& shared,
                  platform::PipeConnection connection) {
  if (IsTrusted(*shared, connection)) {
    PipeStream stream(connection);
    ServeOptions serve = shared->serve;
    if (shared->farewell_only_from) {
      const std::optional<platform::PeerProcess> peer = connection.PeerProcessInfo();
      serve.obey_farewell =
          serve.obey_farewell && peer && peer->process_id == *shared->farewell_only_from;
    }
    if (shared->report_refusal) {
      serve.report_refusal = [&shared, peer = PeerText(connection)](const std::string& request) {
        shared->report_refusal("Refused " + request + " from " + peer);
      };
    }
    ServeConnection(stream, serve);
  }
  connection.Close();
}

}  // namespace

void ServePipe(const PipeServerOptions& options) {
  platform::NamedEvent::Outcome outcome{};
  const platform::NamedEvent stop =
      platform::NamedEvent::CreateOrOpen(options.stop_event_name, outcome);
  const auto shared = std::make_shared<const Shared>(Shared{
      options.is_trusted_peer, options.serve, options.report_refusal, options.farewell_only_from});
  platform::PipeServer server(options.pipe_name);
  for (;;) {
    platform::PipeAccept accepted = server.Accept(stop);
    switch (accepted.outcome) {
      case platform::PipeAcceptOutcome::kConnected:
        break;
      case platform::PipeAcceptOutcome::kStopped:
        return;
      case platform::PipeAcceptOutcome::kCreateFailed:
        options.show_error("Unable to create a named pipe", accepted.error);
        return;
      case platform::PipeAcceptOutcome::kConnectFailed:
        options.show_error("Unable to connect to a named pipe", accepted.error);
        return;
      case platform::PipeAcceptOutcome::kWaitFailed:
        options.show_error("Error waiting for client connection", accepted.error);
        return;
    }
    auto connection = std::make_unique<platform::PipeConnection>(std::move(accepted.connection));
    try {
      std::thread([shared, connection = std::move(connection)]() mutable {
        ServeChecked(shared, std::move(*connection));
      }).detach();
    } catch (const std::system_error&) {
      // The lambda (and the connection with it) is gone: the instance is closed.
      options.show_error("Unable to generate piping thread.", platform::LastErrorCode());
      return;
    }
  }
}

}  // namespace PermissionManager
