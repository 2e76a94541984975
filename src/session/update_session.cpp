/*
 * Carries the update check from choosing a server to a yes or no answer. CheckForUpdate lets one
 * caller through to RunCheck, which obtains a document by one of three routes (test, signed or
 * plain) and passes it to EvaluateDocument. There the content, tamper and version checks run
 * before the item sections are read. The flags and the description set on the way are what the
 * download run and outside callers read later, so the order in which they are written matters.
 */
#include "session/update_session.h"

#include "items/download_items.h"
#include "items/version_rules.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "session/client_status.h"
#include "session/run_context.h"
#include "session/screen_texts.h"
#include "support/text.h"
#include "transport/server_selection.h"

namespace session {
namespace {

constexpr char kRootName[] = "Velloro";
constexpr char kUnableToLoadText[] =
    "Unable to load XML configuration. Check that file exists on server (paste address into IE "
    "or explorer).";
constexpr size_t kShownTextUnits = 256;

// Removes the whole run of backslashes, not just one: "C:\T\\" becomes "C:\T". A path of nothing
// else becomes empty.
std::string WithoutTrailingBackslashes(std::string path) {
  while (!path.empty() && path.back() == '\\')
    path.pop_back();
  return path;
}

// The first `units` UTF-16 units of a text, as the log counts characters.
std::string FirstUnits(const std::string& text, size_t units) {
  // Positions in UTF-8 do not match the count: "é" is two bytes but one unit.
  const std::u16string wide = support::Utf8ToUtf16(text);
  if (wide.size() <= units)
    return text;
  return support::Utf16ToUtf8(std::u16string_view(wide).substr(0, units));
}

}  // namespace

platform::PrivateFolder DownloadFolder(const std::string& temporary_folder) {
  platform::PrivateFolder folder = platform::PrivateFolderBelow(temporary_folder, "VelloroFiles");
  folder.path = WithoutTrailingBackslashes(std::move(folder.path));
  return folder;
}

// parts_ is declared before the two checks, so it is filled before they take references out of it.
// The initialisers must read parts_, since parts has been moved from.
Velloro::Velloro(VelloroParts parts)
    : parts_(std::move(parts)),
      tamper_check_(parts_.configuration, parts_.log, parts_.run_context),
      signature_check_(parts_.release_key, parts_.log, parts_.clock) {
  platform::PrivateFolder folder = DownloadFolder(parts_.temporary_folder);
  download_folder_ = std::move(folder.path);
  download_folder_refusal_ = std::move(folder.refusal);
  parts_.log.LogPair("Downloading files to", download_folder_);
  parts_.items.SetDownloadFolder(download_folder_);
}

// RunCheck passes what the constructor found, DownloadRun a folder checked anew.
bool Velloro::DownloadFolderUsable(const platform::PrivateFolder& folder) {
  if (folder.usable())
    return true;
  parts_.log.LogPair("The download folder cannot be used safely", folder.refusal);
  return false;
}

Velloro::~Velloro() {
  // The run's thread uses this object's members, and destroying a std::thread that is still
  // joinable ends the process.
  WaitForDownloadRun();
}

bool Velloro::FindServers() {
  const transport::DownloaderChoice choice = parts_.servers.GetDownloader();
  // Stored even when there is no downloader, so a missing network can be told from a missing
  // server.
  internet_available_ = choice.network_available ? 1 : 0;
  if (choice.downloader != nullptr) {
    parts_.log.LogPair("-> Config file source", choice.downloader->GetConfigSource());
    parts_.log.LogPair("-> Update files source", choice.downloader->GetFilesSource());
  }
  server_found_ = choice.downloader != nullptr ? 1 : 0;
  parts_.status.SetServerFound(server_found_ != 0);
  return server_found_ != 0;
}

bool Velloro::CheckForUpdate() {
  // Marked before the work starts: a caller arriving meanwhile gets false and no second check.
  if (answer_computed_.exchange(1) != 0)
    return answer_ != 0;
  answer_ = RunCheck() ? 1 : 0;
  // Stored after answer_, so a thread that sees it set also sees the final answer and description.
  check_done_ = 1;
  return answer_ != 0;
}

bool Velloro::RunCheck() {
  // A test document neither reads nor fills the download folder.
  if (test_document_ == 0 && !DownloadFolderUsable({download_folder_, download_folder_refusal_})) {
    parts_.log.LogSection("Update will not be undertaken");
    return false;
  }
  bool refused = false;
  std::optional<xml::Document> document;
  if (test_document_ != 0) {
    document = LoadTestDocument();
  } else {
    transport::IFileDownloader* downloader = parts_.servers.GetDownloader().downloader;
    // When a signature is required, the description comes through LoadSignedDocument alone; a
    // failure there does not fall back to LoadFromServer.
    if (downloader != nullptr && signature_check_.Required())
      document = LoadSignedDocument(*downloader, refused);
    else if (downloader != nullptr)
      document = LoadFromServer();
  }
  // A refused description was read, as one failing its tamper check is; it is not used.
  if (refused) {
    // Unlike a failed load, a refusal does not go through AbandonUpdate, so the download folder
    // stays.
    description_read_ = 1;
    return false;
  }
  if (!document) {
    AbandonUpdate();
    return false;
  }
  // Set before the evaluation: 1 means that a document was loaded, not that it passed the checks
  // or filled description_.
  description_read_ = 1;
  return EvaluateDocument(*document);
}

std::optional<xml::Document> Velloro::LoadFromServer() {
  transport::IFileDownloader* downloader = parts_.servers.GetDownloader().downloader;
  if (downloader == nullptr)
    return std::nullopt;
  std::optional<xml::Document> document = downloader->LoadDocument();
  if (!document)
    parts_.log.LogLine(kUnableToLoadText);
  return document;
}

std::optional<xml::Document> Velloro::LoadSignedDocument(transport::IFileDownloader& downloader,
                                                         bool& refused) {
  // Fetched as raw bytes because the signature is checked over them, before any parsing.
  const std::optional<std::string> bytes = downloader.LoadDocumentBytes();
  std::optional<xml::Document> document;
  std::optional<std::string> signature;
  if (bytes) {
    signature = downloader.LoadSignatureBytes();
    // A signature that could not be fetched is passed on as none. The dereference of signature
    // further down relies on this call succeeding only when there is one.
    if (!signature_check_.VerifySignature(*bytes, signature, downloader.GetSignatureSource())) {
      refused = true;
      return std::nullopt;
    }
    document = xml::Document::Create();
    if (!document) {
      parts_.log.LogSection("Error creating XMLDOM");
      return std::nullopt;
    }
    // Exactly the bytes whose signature was verified are parsed.
    if (!document->LoadBytes(*bytes)) {
      transport::LogDocumentRefusal(parts_.log, downloader.GetConfigSource(),
                                    xml::DocumentParseRefusalText(document->LoadError()));
      // Dropping the document sends a parse failure into the same branch as bytes that never
      // arrived.
      document.reset();
    }
  }
  if (!document) {
    parts_.log.LogPair("Errors try to access", downloader.GetConfigSource());
    parts_.log.LogLine(kUnableToLoadText);
    return std::nullopt;
  }
  // EvaluateDocument now also runs VerifyContent, and DownloadRun passes on the files' SHA-256
  // digests.
  document_signed_ = true;
  // The permission manager's service is handed exactly these bytes, to check them itself.
  parts_.items.SetSignedRelease({*bytes, *signature});
  return document;
}

// Leaves document_signed_ unset, so EvaluateDocument skips VerifyContent; the tamper check still
// applies.
std::optional<xml::Document> Velloro::LoadTestDocument() {
  std::optional<xml::Document> document =
      xml::Document::Create(platform::kVersionIndependentDomClass);
  if (!document) {
    parts_.log.LogSection("Error creating XMLDOM");
    return std::nullopt;
  }
  if (!document->Load(test_document_path_)) {
    // A load can fail without an error text; then the caller's AbandonUpdate makes the only log
    // entry.
    if (!document->LoadError().empty()) {
      transport::LogDocumentRefusal(parts_.log, test_document_path_,
                                    xml::DocumentParseRefusalText(document->LoadError()));
    }
    return std::nullopt;
  }
  return document;
}

bool Velloro::EvaluateDocument(const xml::Document& document) {
  const std::optional<xml::Node> root = document.SelectSingleNode(kRootName);
  if (!root) {
    parts_.log.LogSection("XML update file not found or is corrupt");
    // Shows what came instead, such as a web server's error page.
    const std::optional<xml::Node> other = document.DocumentElement();
    const std::string text = other ? other->Text() : std::string();
    // A text of up to 5 units is left out of the log; one of 300 is cut to its first 256.
    if (support::Utf16Length(text) > 5) {
      parts_.log.LogLine(FirstUnits(text, kShownTextUnits));
      parts_.log.LogBlankLine();
    }
    return false;
  }
  if (document_signed_ && !signature_check_.VerifyContent(document))
    return false;
  if (!tamper_check_.VerifySecureCode(document))
    return false;
  // Read only after the checks above, so a refused document leaves description_ and the screen
  // texts as they were. The texts are handed over before the version test, so they are in place
  // even when no update follows.
  description_ = ReadUpdateDescription(*root, parts_.run_context.run_mode);
  parts_.screen_texts.UseTexts(description_.texts);
  if (!AnnouncesNewerVersion())
    return false;
  if (test_document_ == 0) {
    parts_.log.LogSection("Processing...");
    parts_.items.ReadAll(document);
  }
  return parts_.items.FileCount() > 0;
}

bool Velloro::AnnouncesNewerVersion() {
  // Without a version nothing is compared, and the answer rests on the file count alone.
  if (!description_.version)
    return true;
  const std::string current = parts_.status.CurrentVersion();
  const std::string& remote = *description_.version;
  parts_.status.SetRemoteVersion(remote);
  parts_.log.LogSection("Checking requirement for update");
  parts_.log.LogPair("Current version", current);
  parts_.log.LogPair("Remote version ", remote);
  // Only a result of 1 lets the check go on; any other ends it with the line below.
  if (items::CompareVersions(remote, current) == 1)
    return true;
  parts_.log.LogLine("A software update is not available");
  return false;
}

void Velloro::AbandonUpdate() {
  parts_.log.LogSection("Update will not be undertaken");
  // Failures of the removal leave at most a stale folder behind, which the next run reuses.
  parts_.file_managers.GetFileManager()->DeleteDirectoryTree(download_folder_);
}

void Velloro::SetTestDocument(const std::string& path_or_url) {
  // The path is stored before the flag, so a thread that sees the flag finds the path complete.
  // Call this before the first CheckForUpdate, whose answer is not computed again.
  test_document_path_ = path_or_url;
  test_document_ = 1;
}

}  // namespace session
