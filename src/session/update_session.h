#pragma once

// The update session: finds a working server pair, obtains the update description (from the
// server, or in test mode from a test document), and decides whether there is an update to
// install now. The decision is made once per process and repeated to every later caller.
// Once an update is needed, the download run fetches the files of the file list into the
// download folder, and the finishing step installs them. Created on first use, after the log
// has been opened (its constructor logs).

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/private_folder.h"
#include "session/signature_check.h"
#include "session/tamper_check.h"
#include "session/update_description.h"
#include "xml/document.h"

namespace config {
struct ClientConfiguration;
struct ReleaseKey;
}  // namespace config
namespace clientlog {
class ClientLog;
}
namespace PermissionManager {
class FileManagerFactory;
}
namespace support {
class Clock;
}
namespace platform {
class IMessageBoxHost;
}  // namespace platform
namespace transport {
class IFileDownloader;
class ServerSelection;
class TransferRateMeter;
}  // namespace transport
namespace items {
class DownloadItems;
}

namespace session {

class ClientStatus;
class IMessageWindow;
class INotifyWindow;
class MainApplication;
class RunContext;
class ScreenTexts;

// What the session works with; all of it outlives the session.
struct VelloroParts {
  const config::ClientConfiguration& configuration;
  clientlog::ClientLog& log;
  const RunContext& run_context;
  transport::ServerSelection& servers;
  ClientStatus& status;
  ScreenTexts& screen_texts;
  items::DownloadItems& items;
  PermissionManager::FileManagerFactory& file_managers;
  // Fed by the file transfers; read by the download page.
  transport::TransferRateMeter& rate_meter;
  // The transfers' error messages, unless the update is silent.
  platform::IMessageBoxHost& message_boxes;
  // The waits between the files of the download run and before the restart.
  const support::Clock& clock;
  // Closed before the installation, restarted after it.
  MainApplication& main_application;
  // What the finishing step tells the user.
  IMessageWindow& message_window;
  // The user's temporary folder, ending with a separator: the download folder goes there.
  std::string temporary_folder;
  // The vendor's key that descriptions must be signed with; none for a client without one.
  const config::ReleaseKey& release_key;
};

// The folder the update files are fetched into: "VelloroFiles" in a folder of the user's own
// below the temporary folder (platform::PrivateFolderBelow), without a trailing separator;
// refused when it cannot be had safely. Made or checked anew on every call.
[[nodiscard]] platform::PrivateFolder DownloadFolder(const std::string& temporary_folder);

class Velloro {
 public:
  // Logs the download folder and hands it to the item set. A folder that cannot be had safely
  // stops the check, and a download run, before anything is read from it or fetched.
  explicit Velloro(VelloroParts parts);
  // Waits for a download run still going on its own thread.
  virtual ~Velloro();
  Velloro(const Velloro&) = delete;
  Velloro& operator=(const Velloro&) = delete;

  // Tests the servers (once per process, through server selection) and logs the two sources.
  // True when a working server pair was found.
  bool FindServers();
  // True when an update is needed: at least one file must be fetched. The first call does the
  // whole check; later calls, and calls while the first one still runs, get its answer (false
  // until it is known) without any network traffic or log entry.
  bool CheckForUpdate();
  // Root, tamper and version checks of a loaded document (and, for a signed one, its expiry and
  // file checksums); reads the description and, outside test mode, the item sections.
  bool EvaluateDocument(const xml::Document& document);
  // Logs that no update will be made and removes the download folder.
  void AbandonUpdate();
  // From now on the check reads this document (a path or URL) and never the servers.
  void SetTestDocument(const std::string& path_or_url);

  // What the last description read announced; the defaults until the check has read one.
  // Read it only once check_done() is set, or on the thread that runs the check.
  [[nodiscard]] const UpdateDescription& description() const { return description_; }
  // The final page's choice, when the description left it to the user.
  void SetRestartType(RestartType restart_type) { description_.restart_type = restart_type; }

  // Starts the download run, which reports to `notify_window` (null for none). A silent update
  // runs it on this thread and returns when it has ended; otherwise it runs on a thread of its
  // own. In test mode nothing is fetched. The run happens at most once per process.
  void StartDownload(INotifyWindow* notify_window);
  // Returns once a download run on its own thread has ended (at once when there is none).
  void WaitForDownloadRun();
  // Nobody follows the download run any more (the wizard has closed): it stops before the next
  // file, without success. A file being fetched is finished first.
  void StopDownloadRun();
  // The finishing step after a successful download run: closes the main application, installs
  // the items, fires "OnUpdateProcessComplete", tells a silent update's user, restarts the main
  // application when the description asks for it and records the new version. True when the
  // update was installed; false at once when the download run did not succeed.
  bool CompleteUpdate();

  [[nodiscard]] const std::string& download_folder() const { return download_folder_; }
  [[nodiscard]] int32_t internet_available() const { return internet_available_; }
  [[nodiscard]] int32_t server_found() const { return server_found_; }
  [[nodiscard]] int32_t description_read() const { return description_read_; }
  [[nodiscard]] int32_t test_document() const { return test_document_; }
  [[nodiscard]] const std::string& test_document_path() const { return test_document_path_; }
  // Set once the first CheckForUpdate has returned.
  [[nodiscard]] int32_t check_done() const { return check_done_; }

  std::atomic<int32_t> transfer_succeeded{0};

 private:
  bool RunCheck();
  // False, after the log line that says why, when the download folder cannot be used safely.
  bool DownloadFolderUsable(const platform::PrivateFolder& folder);
  std::optional<xml::Document> LoadFromServer();
  // The description's bytes, verified against their signature, then parsed; none after a
  // refusal, with `refused` set.
  std::optional<xml::Document> LoadSignedDocument(transport::IFileDownloader& downloader,
                                                  bool& refused);
  std::optional<xml::Document> LoadTestDocument();
  // False, with "A software update is not available", unless the description announces a
  // newer version than the installed one (or announces none).
  bool AnnouncesNewerVersion();
  [[nodiscard]] bool Silent() const { return description_.update_type == UpdateType::kSilent; }
  // Fetches every file of the file list still to fetch, in list order, and stops at the first
  // that fails. Sets transfer_succeeded when all arrived.
  void DownloadRun();
  void CloseMainApplication();
  void Send(uint32_t message, uintptr_t wparam, intptr_t lparam);
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam);

  VelloroParts parts_;
  TamperCheck tamper_check_;
  SignatureCheck signature_check_;
  // Set when the document being evaluated passed the signature check.
  bool document_signed_ = false;
  std::string download_folder_;
  // Why the download folder cannot be used, as found when the session was made.
  std::string download_folder_refusal_;
  // Written by the check before its answer is known, read after.
  UpdateDescription description_;
  std::atomic<int32_t> description_read_{0};
  std::atomic<int32_t> test_document_{0};
  std::string test_document_path_;
  std::atomic<int32_t> internet_available_{0};
  std::atomic<int32_t> server_found_{0};
  std::atomic<int32_t> answer_computed_{0};
  std::atomic<int32_t> answer_{0};
  std::atomic<int32_t> check_done_{0};
  std::atomic<int32_t> stop_requested_{0};
  INotifyWindow* notify_window_ = nullptr;
  std::atomic<int32_t> download_started_{0};
  std::thread download_thread_;
};

}  // namespace session
