#pragma once

// Every byte the client fetches from a vendor's server goes through a downloader bound to one
// server pair. One class per kind of server implements this interface; server selection is the
// only place that creates them. A downloader is used by one thread at a time.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "config/signing_files.h"
#include "platform/file_system.h"
#include "transport/server_block.h"
#include "xml/document.h"

namespace clientlog {
class ClientLog;
}

namespace transport {

// What the downloaders read from a server at a time: the transfer's buffer, and the pieces in
// which a document is fetched.
inline constexpr uint32_t kDownloadPieceSize = 8192;
// The most of a signature file that is read: one byte more than any signature file holds.
inline constexpr size_t kSignatureReadLimit = config::kMaxSigningFileSize + 1;

// The log's two lines for a description that is not used: where it is and why.
void LogDocumentRefusal(clientlog::ClientLog& log, const std::string& location,
                        const std::string& reason);

// How many bytes to read of a document to tell one over `limit` bytes.
[[nodiscard]] size_t DocumentReadLimit(uint64_t limit);

// Replaces the variables in a host path (the session's variable replacement).
using VariableTransform = std::function<std::string(const std::string&)>;

class ICredentialsPrompt;
class IRememberedCredentials;

// What every downloader uses beside its server pair.
struct DownloaderServices {
  clientlog::ClientLog& log;
  VariableTransform replace_variables;
  // The HTTP and FTP downloaders' remembered credentials and who is asked for missing ones.
  // None: nothing is remembered, and every challenge goes unanswered.
  IRememberedCredentials* credentials = nullptr;
  ICredentialsPrompt* credentials_prompt = nullptr;
};

class IFileDownloader {
 public:
  // Copies the pair and completes it (NormaliseServers).
  IFileDownloader(const ServerPair& servers, DownloaderServices services);
  // Releases the connections, the open file and the document.
  virtual ~IFileDownloader() = default;
  IFileDownloader(const IFileDownloader&) = delete;
  IFileDownloader& operator=(const IFileDownloader&) = delete;

  // The update description document; none when it cannot be had. Catches the DOM's failures
  // itself.
  [[nodiscard]] virtual std::optional<xml::Document> LoadDocument() = 0;
  // The update description document's bytes exactly as they arrived, for a check that must see
  // what is then parsed (xml::Document::LoadBytes); none when they cannot be had.
  [[nodiscard]] virtual std::optional<std::string> LoadDocumentBytes() = 0;
  // The detached signature beside the document, GetSignatureSource(), from the same server:
  // at most kSignatureReadLimit bytes of it, enough to tell a text that is too long; none when
  // it cannot be had.
  [[nodiscard]] virtual std::optional<std::string> LoadSignatureBytes() = 0;
  // The document's location with ".sig" added.
  [[nodiscard]] std::string GetSignatureSource() {
    return GetConfigSource() + config::kSignatureSuffix;
  }
  // Opens a file given relative to the update files source, closing the previous one first.
  [[nodiscard]] virtual bool OpenDownloadFile(const std::string& relative_path) = 0;
  // Bytes read into `buffer`; 0 at the end of the file, on failure or without an open file.
  [[nodiscard]] virtual uint32_t ReadDownloadFile(void* buffer, uint32_t size) = 0;
  // True when an open file was closed.
  virtual bool CloseDownloadFile() = 0;
  // Without a separate file server, derives the file server from the configuration server:
  // same scheme, port and login, the document's folder as its host path. Run by the
  // constructor; the same for every kind of server.
  virtual void NormaliseServers();
  [[nodiscard]] virtual std::string CanonicalizeUrl(const std::string& location) = 0;
  // Where the update description document is; cached on first use.
  [[nodiscard]] virtual std::string GetConfigSource() = 0;
  // The base location of the update files without a trailing separator; cached on first use.
  [[nodiscard]] virtual std::string GetFilesSource() = 0;
  // Explains the last failure to the user, and logs the reason.
  [[nodiscard]] virtual std::string GetErrorText() = 0;
  // The open file's times; false when they are not known.
  [[nodiscard]] virtual bool GetFileTimes(platform::FileTime& creation,
                                          platform::FileTime& last_access,
                                          platform::FileTime& last_write) = 0;
  // The open file's size in bytes; what an unknown size gives depends on the kind of server.
  [[nodiscard]] virtual int64_t GetFileSize() = 0;
  // Whether the server pair is reachable; opens the connections the kind has.
  [[nodiscard]] virtual bool Connect() = 0;
  [[nodiscard]] virtual bool IsInternetAvailable() = 0;

  [[nodiscard]] const ServerPair& servers() const { return servers_; }

 protected:
  // At most `limit` bytes of the open file, read with ReadDownloadFile until it gives none;
  // the file is closed after.
  [[nodiscard]] std::string ReadOpenFile(size_t limit);
  // The open file as the description at `location`, read no further than one byte past
  // xml::DocumentSizeLimit(); none, with the refusal logged, when it is larger.
  [[nodiscard]] std::optional<std::string> ReadOpenDocument(const std::string& location);
  void LogDocumentTooLarge(const std::string& location, uint64_t limit);
  // The log section of a description that arrived but did not parse, with the parser's reason.
  void LogDocumentNotParsed(const std::string& location, const xml::Document& document);

  std::string config_source_;  // empty until first asked
  std::string files_source_;   // empty until first asked
  ServerPair servers_;
  DownloaderServices services_;
};

// A host path joined with a port for URLs: "host/app/list.xml" and "81" give
// "host:81/app/list.xml"; "\" becomes "/"; an empty port leaves the host path as it is.
[[nodiscard]] std::string JoinHostAndPort(const std::string& host_path, const std::string& port);

// The URL locations of the URL-based downloaders (HTTP, HTTPS, FTP), variables replaced: the
// configuration document's, and the update files' base without trailing "/".
[[nodiscard]] std::string UrlConfigSource(const ServerPair& servers,
                                          const VariableTransform& replace_variables);
[[nodiscard]] std::string UrlFilesSource(const ServerPair& servers,
                                         const VariableTransform& replace_variables);

}  // namespace transport
