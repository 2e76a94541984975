#include "transport/network_file_downloader.h"

#include <algorithm>

#include "log/client_log.h"
#include "log/system_error_text.h"

namespace transport {
namespace {

std::string WithBackslashes(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

}  // namespace

// Slashes are turned before doubles collapse, so mixed runs shrink too: "a/\b//c" becomes
// "\a\b\c". An empty path stays empty, which leaves the files source unchanged when the two are
// joined.
std::string ShareRelativePath(const std::string& relative_path) {
  std::string path;
  path.reserve(relative_path.size() + 1);
  for (const char c : WithBackslashes(relative_path)) {
    if (c == '\\' && !path.empty() && path.back() == '\\')
      continue;
    path += c;
  }
  if (!path.empty() && path.front() != '\\')
    path.insert(path.begin(), '\\');
  return path;
}

NetworkFileDownloader::NetworkFileDownloader(const ServerPair& servers, DownloaderServices services)
    : IFileDownloader(servers, std::move(services)) {}

std::optional<xml::Document> NetworkFileDownloader::LoadDocument() {
  std::optional<xml::Document> document =
      xml::Document::Create(platform::kVersionIndependentDomClass);
  if (!document) {
    services_.log.LogSection("Error creating XMLDOM");
    return std::nullopt;
  }
  // Read here rather than by the DOM, so that the size limit holds for a share too.
  const std::optional<std::string> bytes = LoadDocumentBytes();
  if (!bytes)
    return std::nullopt;
  if (!document->LoadBytes(*bytes)) {
    LogDocumentNotParsed(GetConfigSource(), *document);
    return std::nullopt;
  }
  return document;
}

std::optional<std::string> NetworkFileDownloader::ReadWhole(const std::string& path, size_t limit) {
  if (!OpenForReading(path))
    return std::nullopt;
  return ReadOpenFile(limit);
}

std::optional<std::string> NetworkFileDownloader::LoadDocumentBytes() {
  const std::string source = GetConfigSource();
  if (!OpenForReading(source))
    return std::nullopt;
  return ReadOpenDocument(source);
}

std::optional<std::string> NetworkFileDownloader::LoadSignatureBytes() {
  return ReadWhole(GetSignatureSource(), kSignatureReadLimit);
}

bool NetworkFileDownloader::OpenForReading(const std::string& path) {
  // Cleared before the attempt, so that after a failed open reads return 0 and GetFileTimes fails
  // instead of answering for the previous file.
  file_open_ = false;
  open_file_facts_.reset();
  if (!file_manager_.OpenFile(path, platform::kGenericRead, platform::kOpenExisting,
                              platform::kFileAttributeNormal)) {
    // Taken at once, before another system call can replace the code; GetErrorText turns it into
    // text later.
    last_error_ = platform::LastErrorCode();
    return false;
  }
  file_open_ = true;
  read_position_ = 0;
  // The open counts as successful even when no facts come back; reads then run without the size
  // cap, GetFileSize returns 0 and GetFileTimes fails.
  open_file_facts_ = platform::QueryFileFacts(path);
  return true;
}

bool NetworkFileDownloader::OpenDownloadFile(const std::string& relative_path) {
  // The files source has lost its trailing "\" and the relative part brings a leading one, so
  // exactly one separates them.
  return OpenForReading(GetFilesSource() + ShareRelativePath(relative_path));
}

uint32_t NetworkFileDownloader::ReadDownloadFile(void* buffer, uint32_t size) {
  if (!file_open_)
    return 0;
  // The file manager checks the size only before a read, so a last read could run past it.
  if (open_file_facts_) {
    // The min keeps the unsigned subtraction from wrapping if the position is past the size. With
    // 1000 bytes noted and 900 read, a request for 256 is cut to 100; at 1000 the function returns
    // 0 without a read.
    const uint64_t remaining =
        open_file_facts_->size - std::min(read_position_, open_file_facts_->size);
    size = static_cast<uint32_t>(std::min<uint64_t>(size, remaining));
    if (size == 0)
      return 0;
  }
  const uint32_t count = file_manager_.ReadFile(buffer, size);
  // Advances by what was really read, so a short read does not shrink the remainder too far.
  read_position_ += count;
  return count;
}

bool NetworkFileDownloader::CloseDownloadFile() {
  file_open_ = false;
  open_file_facts_.reset();
  return file_manager_.CloseFile();
}

std::string NetworkFileDownloader::GetConfigSource() {
  // Doubled "\" are kept here, unlike in ShareRelativePath, because a share's path begins with
  // them: "//srv/cfg/c.xml" becomes "\\srv\cfg\c.xml".
  if (config_source_.empty())
    config_source_ = WithBackslashes(servers_.config.host_path);
  return config_source_;
}

std::string NetworkFileDownloader::GetFilesSource() {
  if (files_source_.empty()) {
    files_source_ = WithBackslashes(servers_.files.host_path);
    while (!files_source_.empty() && files_source_.back() == '\\')
      files_source_.pop_back();
  }
  return files_source_;
}

std::string NetworkFileDownloader::GetErrorText() {
  // The code is set by a failed OpenForReading and by nothing else here, so the logged text speaks
  // of an open, not of a read.
  services_.log.LogLine(clientlog::SystemErrorText(last_error_));
  return kFileErrorText;
}

bool NetworkFileDownloader::GetFileTimes(platform::FileTime& creation,
                                         platform::FileTime& last_access,
                                         platform::FileTime& last_write) {
  if (!file_open_ || !open_file_facts_)
    return false;
  creation = open_file_facts_->creation;
  last_access = open_file_facts_->last_access;
  last_write = open_file_facts_->last_write;
  return true;
}

int64_t NetworkFileDownloader::GetFileSize() {
  if (!file_open_ || !open_file_facts_)
    return 0;
  return static_cast<uint32_t>(open_file_facts_->size);
}

bool NetworkFileDownloader::Connect() {
  const std::string source = GetConfigSource();
  if (OpenForReading(source))
    return true;
  // GetErrorText is called for the line it logs below this pair; its return value is not needed.
  services_.log.LogPair("Unable to connect to", source);
  (void)GetErrorText();
  return false;
}

}  // namespace transport
