#pragma once

// The client status file beside the client: what earlier runs did (run count, the version the
// last update installed, a postponed update) and the credentials the user asked to remember.
// One process-wide object, read by ShouldCheck at start-up and written when it is destroyed.
//
// The file, one element a line in the ANSI code page:
//   <Configuration>
//     NumExecutions, CheckFrequency, ApplicationVersion, UpdatePostpone, UpdatePostponeTick,
//     PU, PP, SU, SP, NoRepromptForVersion   (empty values are left out)
//   </Configuration>
// User names are kept as Base64 of their UTF-16LE bytes; passwords as Base64 of the blob that
// the platform's per-user data protection makes of those bytes.
//
// Members are touched from several threads during a run, each by its own caller and never at
// the same time, so there is no lock.

#include <cstdint>
#include <string>

#include "session/variables.h"
#include "transport/remembered_credentials.h"

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}
namespace PermissionManager {
class FileManagerFactory;
}
namespace support {
class Clock;
}

namespace session {

class RunContext;

inline constexpr char kDefaultStatusFileName[] = "VelloroStatus.xml";
// A postponement lasts a week.
inline constexpr int64_t kPostponeSeconds = int64_t{7} * 86400;

class ClientStatus final : public VersionTexts, public transport::IRememberedCredentials {
 public:
  // `client_folder` ends with a separator; the status file and the main application are found
  // in it. The run mode is read from `run_context` when it matters (ShouldCheck and the final
  // write), so the command line may be parsed after construction.
  // Postponements are measured on `clock`.
  ClientStatus(const config::ClientConfiguration& configuration, clientlog::ClientLog& log,
               PermissionManager::FileManagerFactory& file_managers, const RunContext& run_context,
               std::string client_folder, const support::Clock& clock);
  // Writes the file (SaveStatus) unless that was done already.
  ~ClientStatus() override;
  ClientStatus(const ClientStatus&) = delete;
  ClientStatus& operator=(const ClientStatus&) = delete;

  // Reads the file and answers whether this run checks for an update: not while an update the
  // user postponed less than a week ago is waiting (standard and background runs only), and
  // not when the file is there but cannot be read. Called once, before other threads start.
  [[nodiscard]] bool ShouldCheck();

  // The version recorded by the last update; without one, the newer of the record's inbuilt
  // version and the main application's file version.
  [[nodiscard]] std::string CurrentVersion() override;
  [[nodiscard]] std::string RemoteVersion() const override { return remote_version_; }
  void SetRemoteVersion(const std::string& version) { remote_version_ = version; }
  // An empty version never replaces a stored one.
  void SetApplicationVersion(const std::string& version);

  void SetServerFound(bool found) { server_found_ = found ? 1 : 0; }
  void SetFinalStepReached(bool reached) { final_step_reached_ = reached ? 1 : 0; }

  // True: the update waits a week from now. False: it is not postponed.
  void SetPostpone(bool postpone);
  // The postpone dialog's check box as it was last closed with OK (0 or 1).
  void SetPostponeBoxState(int32_t state) { postpone_box_state_ = state; }
  [[nodiscard]] int32_t PostponeBoxState() const { return postpone_box_state_; }

  // Remembered credentials as plain texts. A password that cannot be protected is kept for
  // this run only and not written; one that cannot be unprotected reads as the user names do.
  [[nodiscard]] std::string ProxyUser() const override;
  void SetProxyUser(const std::string& user) override;
  [[nodiscard]] std::string ProxyPassword() const override;
  void SetProxyPassword(const std::string& password) override;
  [[nodiscard]] std::string WebsiteUser() const override;
  void SetWebsiteUser(const std::string& user) override;
  [[nodiscard]] std::string WebsitePassword() const override;
  void SetWebsitePassword(const std::string& password) override;

  // Writes the file once; later calls do nothing. Skipped in test mode, and when the file
  // exists but ShouldCheck never read it, so that runs ending early keep the stored values.
  // Failures are ignored.
  void SaveStatus();

  [[nodiscard]] const std::string& path() const { return path_; }
  // The status file's name without its folder.
  [[nodiscard]] const std::string& file_name() const { return file_name_; }
  // Where the file is kept when it cannot be written beside the client (a folder only the
  // permission manager may change): the same name in the user's own folder. The newer of
  // the two is read.
  void SetFallbackPath(std::string path) { fallback_path_ = std::move(path); }
  [[nodiscard]] int32_t execution_count() const { return execution_count_; }
  // Decimal seconds since 1970; empty when not postponed.
  [[nodiscard]] const std::string& postponed_until() const { return postponed_until_; }

 private:
  struct RememberedPassword {
    std::string stored;   // the file's form
    std::string unsaved;  // set only when protection failed: this run's copy
  };

  static std::string PlainPassword(const RememberedPassword& password);
  static void SetPlainPassword(RememberedPassword& password, const std::string& plain);
  [[nodiscard]] bool StatusFileExists();
  // The file to read: the fallback when it is there and newer than the one beside the client.
  [[nodiscard]] std::string ReadPath() const;
  // `refusal` says why, where the file itself was refused.
  [[nodiscard]] bool ReadStatusFile(std::string& refusal);
  [[nodiscard]] bool PostponementOver();

  const config::ClientConfiguration& configuration_;
  clientlog::ClientLog& log_;
  PermissionManager::FileManagerFactory& file_managers_;
  const RunContext& run_context_;
  const support::Clock& clock_;
  std::string client_folder_;

  std::string path_;
  std::string file_name_;
  std::string fallback_path_;
  std::string application_version_;
  std::string remote_version_;
  int32_t execution_count_ = 0;
  int32_t check_frequency_ = 0;
  int32_t record_offered_version_ = 0;
  int32_t server_found_ = 0;
  int32_t final_step_reached_ = 0;
  std::string proxy_user_;
  RememberedPassword proxy_password_;
  std::string website_user_;
  RememberedPassword website_password_;
  std::string postponed_until_;
  int32_t postpone_box_state_ = 1;

  bool load_attempted_ = false;
  bool saved_ = false;
};

}  // namespace session
