#include "session/client_status.h"

#include <limits>
#include <optional>

#include "config/client_configuration.h"
#include "items/version_rules.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/data_protection.h"
#include "platform/file_times.h"
#include "session/run_context.h"
#include "session/xml_file.h"
#include "support/base64.h"
#include "support/clock.h"
#include "support/text.h"

namespace session {

namespace {

constexpr char kRoot[] = "Configuration";

// Trailing zero units (a stored terminator) are not text.
std::string TextOfStoredUtf16(const std::string& bytes) {
  std::u16string units = support::Utf16Units(bytes);
  while (!units.empty() && units.back() == u'\0')
    units.pop_back();
  return support::Utf16ToUtf8(units);
}

// The user "Al" becomes the bytes 41 00 6C 00 and is stored as "QQBsAA==".
std::string EncodeUser(const std::string& user) {
  return user.empty() ? std::string() : support::EncodeBase64(support::Utf16Bytes(user));
}

std::string DecodeUser(const std::string& stored) {
  return TextOfStoredUtf16(support::DecodeBase64(stored));
}

// Leading decimal digits with an optional sign, as strtol reads them, clamped to the range.
int64_t LeadingNumber(const std::string& text) {
  size_t at = text.find_first_not_of(" \t\r\n");
  if (at == std::string::npos)
    return 0;
  bool negative = false;
  if (text[at] == '+' || text[at] == '-')
    negative = text[at++] == '-';
  // The test comes before the multiplication, so the largest value let through,
  // 922337203685477578, gives at most 9223372036854775789, which still fits. Later digits are
  // skipped, and the negation below cannot overflow either.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10 - 1;
  int64_t value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (value < kLimit)
      value = value * 10 + (text[at] - '0');
  }
  return negative ? -value : value;
}

}  // namespace

ClientStatus::ClientStatus(const config::ClientConfiguration& configuration,
                           clientlog::ClientLog& log,
                           PermissionManager::FileManagerFactory& file_managers,
                           const RunContext& run_context, std::string client_folder,
                           const support::Clock& clock)
    : configuration_(configuration),
      log_(log),
      file_managers_(file_managers),
      run_context_(run_context),
      clock_(clock),
      client_folder_(std::move(client_folder)),
      check_frequency_(static_cast<int32_t>(configuration.check_frequency)),
      record_offered_version_(static_cast<int32_t>(configuration.record_offered_version)) {
  std::string name = config::SlotText(configuration.status_file);
  if (name.empty())
    name = kDefaultStatusFileName;
  path_ = client_folder_ + name;
  file_name_ = name;
}

// This last write uses the run context and the file managers, so both must outlive this object.
ClientStatus::~ClientStatus() {
  SaveStatus();
}

bool ClientStatus::ShouldCheck() {
  const RunMode mode = run_context_.run_mode;
  if (mode == RunMode::kTest)
    return true;
  if (!StatusFileExists())
    return true;
  load_attempted_ = true;
  if (std::string refusal; !ReadStatusFile(refusal)) {
    log_.LogPair("Unable to read config file", ReadPath());
    if (!refusal.empty())
      log_.LogPair("Reason", refusal);
    return false;
  }
  if ((mode == RunMode::kStandard || mode == RunMode::kCheckBackground) &&
      !postponed_until_.empty()) {
    return PostponementOver();
  }
  if (execution_count_ >= check_frequency_)
    execution_count_ = 0;
  return true;
}

bool ClientStatus::ReadStatusFile(std::string& refusal) {
  session::XmlFile file(file_managers_);
  if (!file.Load(ReadPath())) {
    refusal = file.LoadRefusal();
    return false;
  }
  file.SetBasePath(kRoot);
  file.GetInt("NumExecutions", execution_count_);
  (void)file.GetValue("ApplicationVersion", application_version_);
  (void)file.GetValue("UpdatePostpone", postponed_until_);
  file.GetInt("UpdatePostponeTick", postpone_box_state_);
  log_.LogNumber("Execution #", static_cast<uint32_t>(execution_count_));
  log_.LogNumber("Check frequency", static_cast<uint32_t>(check_frequency_));
  (void)file.GetValue("PU", proxy_user_);
  (void)file.GetValue("PP", proxy_password_.stored);
  (void)file.GetValue("SU", website_user_);
  (void)file.GetValue("SP", website_password_.stored);
  file.Release();
  return true;
}

bool ClientStatus::PostponementOver() {
  // Text without leading digits gives 0, a time long past, so an unreadable postponement counts as
  // over.
  const int64_t until = LeadingNumber(postponed_until_);
  log_.LogBlankLine();
  log_.LogLine("The user has postponed the last update.");
  const int64_t left = until - clock_.SecondsSince1970();
  if (left < 0) {
    // Cleared so that SaveStatus does not store the expired time again.
    postponed_until_.clear();
    return true;
  }
  // Part of a day counts as a whole one: 90000 seconds left give 1 + 1 = 2 days, and 0 seconds
  // left still give 1.
  log_.LogNumber("Number of days postponed", static_cast<uint32_t>(left / 86400 + 1));
  log_.LogBlankLine();
  return false;
}

std::string ClientStatus::CurrentVersion() {
  // A recorded "0" counts as no version, like an empty one.
  if (!application_version_.empty() && application_version_ != "0")
    return application_version_;
  const std::string inbuilt = config::SlotText(configuration_.inbuilt_version);
  // The fallback goes into the member, so later calls reuse it unless it is empty or "0", and
  // SaveStatus records it as the application version.
  application_version_ = inbuilt;
  const std::string main_executable = config::SlotText(configuration_.main_executable);
  if (main_executable.empty())
    return application_version_;
  const std::string file_version = items::GetFileVersionString(client_folder_ + main_executable);
  // Only a strictly newer program file wins: with "1.2" inbuilt, a file version of "1.3" is taken,
  // while an equal or older one leaves "1.2".
  if (!file_version.empty() && items::CompareVersions(file_version, inbuilt) == 1) {
    log_.LogBlankLine();
    log_.LogLine("Inbuilt version is " + inbuilt + ", but " + main_executable + " version is " +
                 file_version + ".");
    log_.LogLine("Assuming current application version should be " + file_version + ".");
    application_version_ = file_version;
  }
  return application_version_;
}

void ClientStatus::SetApplicationVersion(const std::string& version) {
  if (!version.empty())
    application_version_ = version;
}

void ClientStatus::SetPostpone(bool postpone) {
  if (!postpone) {
    postponed_until_.clear();
    return;
  }
  // The low 32 bits, read back unsigned: good until 2106 rather than 2038.
  const auto until = static_cast<uint32_t>(clock_.SecondsSince1970() + kPostponeSeconds);
  // Decimal text is the form PostponementOver parses: at 1700000000 the stored text is
  // "1700604800".
  postponed_until_ = std::to_string(until);
}

std::string ClientStatus::ProxyUser() const {
  return DecodeUser(proxy_user_);
}
void ClientStatus::SetProxyUser(const std::string& user) {
  proxy_user_ = EncodeUser(user);
}
std::string ClientStatus::ProxyPassword() const {
  return PlainPassword(proxy_password_);
}
void ClientStatus::SetProxyPassword(const std::string& password) {
  SetPlainPassword(proxy_password_, password);
}
std::string ClientStatus::WebsiteUser() const {
  return DecodeUser(website_user_);
}
void ClientStatus::SetWebsiteUser(const std::string& user) {
  website_user_ = EncodeUser(user);
}
std::string ClientStatus::WebsitePassword() const {
  return PlainPassword(website_password_);
}
void ClientStatus::SetWebsitePassword(const std::string& password) {
  SetPlainPassword(website_password_, password);
}

std::string ClientStatus::PlainPassword(const RememberedPassword& password) {
  // An empty stored form means either no password or one that could not be protected; in the first
  // case the unsaved copy is empty as well.
  if (password.stored.empty())
    return password.unsaved;
  const std::string blob = support::DecodeBase64(password.stored);
  if (std::optional<std::string> plain = platform::UnprotectForUser(blob))
    return TextOfStoredUtf16(*plain);
  return TextOfStoredUtf16(blob);
}

void ClientStatus::SetPlainPassword(RememberedPassword& password, const std::string& plain) {
  // Both forms are cleared first. PlainPassword prefers the stored one, so an old value left there
  // would hide a new unsaved password, and an empty password would not forget the old one.
  password = {};
  if (plain.empty())
    return;
  if (std::optional<std::string> blob = platform::ProtectForUser(support::Utf16Bytes(plain))) {
    password.stored = support::EncodeBase64(*blob);
  } else {
    // Never written in a form anyone could read back.
    password.unsaved = plain;
  }
}

bool ClientStatus::StatusFileExists() {
  return file_managers_.GetFileManager()->GetFileAttributes(ReadPath()) !=
         platform::kInvalidFileAttributes;
}

std::string ClientStatus::ReadPath() const {
  if (fallback_path_.empty())
    return path_;
  const std::optional<platform::FileFacts> fallback = platform::QueryFileFacts(fallback_path_);
  if (!fallback)
    return path_;
  const std::optional<platform::FileFacts> beside = platform::QueryFileFacts(path_);
  return !beside || fallback->last_write > beside->last_write ? fallback_path_ : path_;
}

void ClientStatus::SaveStatus() {
  if (saved_ || run_context_.run_mode == RunMode::kTest)
    return;
  saved_ = true;
  if (!load_attempted_ && StatusFileExists())
    return;
  if (execution_count_ < std::numeric_limits<int32_t>::max())
    ++execution_count_;

  session::XmlFile file(file_managers_);
  if (!file.Create(path_)) {
    if (fallback_path_.empty() || !file.Create(fallback_path_))
      return;
    log_.LogPair("The status file cannot be written beside the client; it is kept in",
                 fallback_path_);
  }
  file.WriteOpenTag(kRoot);
  file.WriteInt("NumExecutions", execution_count_);
  file.WriteInt("CheckFrequency", check_frequency_);
  file.WriteElement("ApplicationVersion", application_version_);
  file.WriteElement("UpdatePostpone", postponed_until_);
  file.WriteInt("UpdatePostponeTick", postpone_box_state_);
  file.WriteElement("PU", proxy_user_);
  file.WriteElement("PP", proxy_password_.stored);
  file.WriteElement("SU", website_user_);
  file.WriteElement("SP", website_password_.stored);
  if (final_step_reached_ == 0 && server_found_ != 0 && record_offered_version_ == 1) {
    file.WriteElement("NoRepromptForVersion", remote_version_);
  }
  file.WriteCloseTag(kRoot);
}

}  // namespace session
