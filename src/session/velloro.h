#pragma once

// The update session: finds a working server pair, obtains the update description (from the
// server, or in test mode from a test document), and decides whether there is an update to
// install now. The decision is made once per process and repeated to every later caller.
// Once an update is needed, the download run fetches the files of the file list into the
// download folder. Created on first use, after the log has been opened (its constructor logs).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "session/tamper_check.h"
#include "platform/xml_document.h"

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}
namespace PermissionManager {
class FileManagerFactory;
}
namespace startup {
class RunContext;
}
namespace transport {
class ServerSelection;
class TransferRateMeter;
}  // namespace transport
namespace ui {
class IMessageBoxHost;
class INotifyWindow;
}  // namespace ui
namespace items {
class DownloadItems;
}

namespace session {

class ClientStatus;
class ScreenTexts;

// What the finishing step does to the main application and shows the user. Empty ones do
// nothing (close_process then finds no process, relaunch_main_application starts nothing).
struct FinishingServices {
  // Closes one running process of that executable name, waiting first for it to end by itself
  // when asked, forcing it after the time-out. True when one was found (and is now closed).
  std::function<bool(const std::string& executable_name, bool wait_first, uint32_t timeout_ms)>
      close_process;
  // Starts the main application again; true when the start was accepted.
  std::function<bool()> relaunch_main_application;
  // Shows the stand-alone message window and returns once it has been closed.
  std::function<void(const std::string& text)> show_message;
};

// What the session works with; all of it outlives the session.
struct VelloroParts {
  const config::ClientConfiguration& configuration;
  clientlog::ClientLog& log;
  transport::ServerSelection& servers;
  ClientStatus& status;
  ScreenTexts& screen_texts;
  items::DownloadItems& items;
  startup::RunContext& run_context;
  PermissionManager::FileManagerFactory& file_managers;
  // Fed by the file transfers; read by the download page.
  transport::TransferRateMeter& rate_meter;
  // Shows the transfers' error messages unless the update is silent.
  ui::IMessageBoxHost& message_boxes;
  // Waits the given milliseconds (between the files of the download run, before the restart).
  // Empty: the real clock.
  std::function<void(uint32_t milliseconds)> sleep;
  FinishingServices finishing;
};

// The folder the update files are fetched into: the temporary folder + "VelloroFiles", without
// a trailing separator.
[[nodiscard]] std::string DownloadFolderPath();

class Velloro {
 public:
  // Logs the download folder and hands it to the item set.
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
  // Root, tamper and version checks of a loaded document; reads the screen texts and, outside
  // test mode, the item sections.
  bool EvaluateDocument(const platform::XmlDocument& document);
  // Logs that no update will be made and removes the download folder. Always false.
  bool AbandonUpdate();
  // From now on the check reads this document (a path or URL) and never the servers.
  void SetTestDocument(const std::string& path_or_url);

  // Starts the download run, which reports to `notify_window` (null for none). A silent update
  // runs it on this thread and returns when it has ended; otherwise it runs on a thread of its
  // own. In test mode nothing is fetched. The run happens at most once per process; always true.
  bool StartDownload(ui::INotifyWindow* notify_window);
  // The finishing step after a successful download run: closes the main application, installs
  // the items, fires "OnUpdateProcessComplete", tells a silent update's user, restarts the main
  // application when the document asks for it and records the new version. True when the
  // update was installed; false at once when the download run did not succeed.
  bool CompleteUpdate();

  [[nodiscard]] const std::string& download_folder() const { return download_folder_; }
  [[nodiscard]] int32_t internet_available() const { return internet_available_; }
  [[nodiscard]] int32_t server_found() const { return server_found_; }
  [[nodiscard]] int32_t description_read() const { return description_read_; }
  [[nodiscard]] int32_t test_document() const { return test_document_; }
  [[nodiscard]] const std::string& test_document_path() const { return test_document_path_; }

  std::atomic<int32_t> transfer_succeeded{0};

 private:
  bool RunCheck();
  std::optional<platform::XmlDocument> LoadFromServer();
  std::optional<platform::XmlDocument> LoadTestDocument();
  bool EvaluateLoaded(const platform::XmlDocument& document);
  // False, with "A software update is not available", unless the document announces a newer
  // version than the installed one (or announces none).
  bool AnnouncesNewerVersion(const platform::XmlDocument& document, const platform::XmlNode& root);
  // Fetches every file of the file list still to fetch, in list order, and stops at the first
  // that fails. Sets transfer_succeeded when all arrived.
  void DownloadRun();
  void CloseMainApplication();
  void Wait(uint32_t milliseconds);
  void Send(uint32_t message, uintptr_t wparam, intptr_t lparam);
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam);

  VelloroParts parts_;
  TamperCheck tamper_check_;
  std::string download_folder_;
  std::atomic<int32_t> description_read_{0};
  std::atomic<int32_t> test_document_{0};
  std::string test_document_path_;
  std::atomic<int32_t> internet_available_{0};
  std::atomic<int32_t> server_found_{0};
  std::atomic<int32_t> answer_computed_{0};
  std::atomic<int32_t> answer_{0};
  ui::INotifyWindow* notify_window_ = nullptr;
  std::atomic<int32_t> download_started_{0};
  std::thread download_thread_;
};

}  // namespace session
