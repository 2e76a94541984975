#include "permission_manager/service_installation_client.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "permission_manager/pipe_protocol.h"
#include "platform/named_pipe.h"

namespace PermissionManager {
namespace {

platform::ByteSpan Bytes(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}

bool SendCode(platform::PipeConnection& pipe, PipeRequest request, const void* payload,
              size_t size) {
  const auto code = static_cast<uint32_t>(request);
  return pipe.Write({Bytes(&code, sizeof(code)), Bytes(payload, size)});
}

// Bytes of any length, in writes the pipe takes whole.
bool SendBytes(platform::PipeConnection& pipe, const std::string& bytes) {
  const size_t piece = platform::PipeMessageBytes();
  for (size_t at = 0; at < bytes.size(); at += piece) {
    if (!pipe.Write({Bytes(bytes.data() + at, std::min(piece, bytes.size() - at))}))
      return false;
  }
  return true;
}

// A flag and a text of at most `limit` bytes; none when the connection failed or the text is
// longer than any the service sends.
std::optional<std::pair<bool, std::string>> ReceiveOutcome(platform::PipeConnection& pipe,
                                                           uint32_t limit) {
  OutcomeReply head{};
  if (!pipe.ReadExact(&head, sizeof(head)) || head.text_size > limit)
    return std::nullopt;
  std::string text(head.text_size, '\0');
  if (!text.empty() && !pipe.ReadExact(text.data(), text.size()))
    return std::nullopt;
  return std::make_pair(head.flag != 0, std::move(text));
}

bool Greet(platform::PipeConnection& pipe) {
  char answer[kGreetingSize] = {};
  return SendCode(pipe, PipeRequest::kGreeting, kGreeting.data(), kGreetingSize) &&
         pipe.ReadExact(answer, sizeof(answer)) &&
         std::string_view(answer, sizeof(answer)) == kGreeting;
}

// Sends INSTALL on a connection that took the release and reads the outcome; none when the
// request could not be sent, so nothing was installed.
std::optional<ServiceInstallation> InstallOn(platform::PipeConnection& pipe,
                                             const std::string& download_folder) {
  ServiceInstallation result;
  InstallPayload install{};
  EncodeTextField(download_folder, install.download_folder);
  if (!SendCode(pipe, PipeRequest::kInstall, &install, sizeof(install)))
    return std::nullopt;
  auto installed = ReceiveOutcome(pipe, kMaxInstallLogBytes);
  if (!installed)
    return result;
  result.outcome = installed->first ? ServiceInstallation::Outcome::kInstalled
                                    : ServiceInstallation::Outcome::kFailed;
  result.log_text = std::move(installed->second);
  return result;
}

}  // namespace

ServiceInstallation PipeServiceInstaller::Connect(const SignedRelease& release) {
  ServiceInstallation result;
  ahead_ = platform::PipeConnection::Connect(pipe_name_);
  if (!ahead_.IsOpen() || !Greet(ahead_)) {
    ahead_ = platform::PipeConnection();
    return result;
  }
  const ReleasePayload sizes{static_cast<uint32_t>(release.description.size()),
                             static_cast<uint32_t>(release.signature.size())};
  std::optional<std::pair<bool, std::string>> taken;
  if (SendCode(ahead_, PipeRequest::kRelease, &sizes, sizeof(sizes)) &&
      SendBytes(ahead_, release.description) && SendBytes(ahead_, release.signature)) {
    taken = ReceiveOutcome(ahead_, kMaxRefusalBytes);
  }
  if (!taken || !taken->first)
    ahead_ = platform::PipeConnection();
  if (taken && !taken->first) {
    result.outcome = ServiceInstallation::Outcome::kRefused;
    result.refusal = std::move(taken->second);
  }
  return result;
}

void PipeServiceInstaller::StageAhead(const SignedRelease& release,
                                      const std::string& download_folder,
                                      const std::string& file_name) {
  const std::lock_guard lock(mutex_);
  if (!ahead_tried_) {
    ahead_tried_ = true;
    ServiceInstallation connected = Connect(release);
    if (connected.outcome == ServiceInstallation::Outcome::kRefused)
      ahead_refusal_ = std::move(connected);
  }
  if (!ahead_.IsOpen() || !FitsTextField(download_folder, kPathUnits) ||
      !FitsTextField(file_name, kPathUnits)) {
    return;
  }
  StagePayload stage{};
  EncodeTextField(download_folder, stage.download_folder);
  EncodeTextField(file_name, stage.file_name);
  // A connection that broke is not used again; Install starts a new one.
  if (!SendCode(ahead_, PipeRequest::kStage, &stage, sizeof(stage)))
    ahead_ = platform::PipeConnection();
}

ServiceInstallation PipeServiceInstaller::Install(const SignedRelease& release,
                                                  const std::string& download_folder) {
  const std::lock_guard lock(mutex_);
  if (!FitsTextField(download_folder, kPathUnits)) {
    ServiceInstallation result;
    result.outcome = ServiceInstallation::Outcome::kRefused;
    result.refusal = "The download folder's path is too long to hand to the service.";
    return result;
  }
  // The service refused this release already when the first download arrived.
  if (ahead_refusal_)
    return *ahead_refusal_;
  if (ahead_.IsOpen()) {
    std::optional<ServiceInstallation> result = InstallOn(ahead_, download_folder);
    ahead_ = platform::PipeConnection();
    // Otherwise the connection broke before the request went (the service was started again,
    // say): a new one installs.
    if (result)
      return *result;
  }
  ServiceInstallation connected = Connect(release);
  if (!ahead_.IsOpen())
    return connected;
  std::optional<ServiceInstallation> result = InstallOn(ahead_, download_folder);
  ahead_ = platform::PipeConnection();
  return result.value_or(ServiceInstallation{});
}

}  // namespace PermissionManager
