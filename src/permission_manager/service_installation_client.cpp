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

}  // namespace

ServiceInstallation PipeServiceInstaller::Install(const SignedRelease& release,
                                                  const std::string& download_folder) {
  ServiceInstallation result;
  if (!FitsTextField(download_folder, kPathUnits)) {
    result.outcome = ServiceInstallation::Outcome::kRefused;
    result.refusal = "The download folder's path is too long to hand to the service.";
    return result;
  }
  platform::PipeConnection pipe = platform::PipeConnection::Connect(pipe_name_);
  if (!pipe.IsOpen() || !Greet(pipe))
    return result;

  const ReleasePayload sizes{static_cast<uint32_t>(release.description.size()),
                             static_cast<uint32_t>(release.signature.size())};
  if (!SendCode(pipe, PipeRequest::kRelease, &sizes, sizeof(sizes)) ||
      !SendBytes(pipe, release.description) || !SendBytes(pipe, release.signature)) {
    return result;
  }
  const auto taken = ReceiveOutcome(pipe, kMaxRefusalBytes);
  if (!taken)
    return result;
  if (!taken->first) {
    result.outcome = ServiceInstallation::Outcome::kRefused;
    result.refusal = taken->second;
    return result;
  }

  InstallPayload install{};
  EncodeTextField(download_folder, install.download_folder);
  if (!SendCode(pipe, PipeRequest::kInstall, &install, sizeof(install)))
    return result;
  auto installed = ReceiveOutcome(pipe, kMaxInstallLogBytes);
  if (!installed)
    return result;
  result.outcome = installed->first ? ServiceInstallation::Outcome::kInstalled
                                    : ServiceInstallation::Outcome::kFailed;
  result.log_text = std::move(installed->second);
  return result;
}

}  // namespace PermissionManager
