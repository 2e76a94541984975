#pragma once

// The update session: finds a working server pair, obtains the update description (from the
// server, or in test mode from a test document), and decides whether there is an update to
// install now. The decision is made once per process and repeated to every later caller.
// Created on first use, after the log has been opened (its constructor logs).

#include <atomic>
#include <cstdint>
#include <string>

#include "session/tamper_check.h"
#include "support/xml_document.h"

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
}
namespace items {
class DownloadItems;
}

namespace session {

class ClientStatus;
class ScreenTexts;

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
};

// The folder the update files are fetched into: the temporary folder + "VelloroFiles", without
// a trailing separator.
[[nodiscard]] std::string DownloadFolderPath();

class Velloro {
 public:
  // Logs the download folder and hands it to the item set.
  explicit Velloro(VelloroParts parts);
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
  bool EvaluateDocument(const support::XmlDocument& document);
  // Logs that no update will be made and removes the download folder. Always false.
  bool AbandonUpdate();
  // From now on the check reads this document (a path or URL) and never the servers.
  void SetTestDocument(const std::string& path_or_url);

  [[nodiscard]] const std::string& download_folder() const { return download_folder_; }
  [[nodiscard]] int32_t internet_available() const { return internet_available_; }
  [[nodiscard]] int32_t server_found() const { return server_found_; }
  [[nodiscard]] int32_t description_read() const { return description_read_; }
  [[nodiscard]] int32_t test_document() const { return test_document_; }
  [[nodiscard]] const std::string& test_document_path() const { return test_document_path_; }

  std::atomic<int32_t> transfer_succeeded{0};

 private:
  bool RunCheck();
  std::optional<support::XmlDocument> LoadFromServer();
  std::optional<support::XmlDocument> LoadTestDocument();
  bool EvaluateLoaded(const support::XmlDocument& document);
  // False, with "A software update is not available", unless the document announces a newer
  // version than the installed one (or announces none).
  bool AnnouncesNewerVersion(const support::XmlDocument& document, const support::XmlNode& root);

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
};

}  // namespace session
