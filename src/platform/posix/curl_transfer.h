#pragma once

// One libcurl transfer driven through a multi handle so that the caller pulls the body: the
// write callback fills a small buffer and pauses the transfer when it is full, and Read resumes
// it. Memory stays bounded by the buffer whatever the size of the body.

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::posix {

// A multi handle shared by the transfers of one connection, so they share its connection
// cache (HTTP keep-alive, the FTP control connection).
class CurlMulti {
 public:
  CurlMulti();
  ~CurlMulti();
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  [[nodiscard]] CURLM* get() const { return multi_; }
  // One round of curl_multi_perform, then marks the transfers that finished.
  void Perform();
  void Poll(int timeout_ms);

 private:
  CURLM* multi_ = nullptr;
};

class CurlTransfer {
 public:
  enum class Kind { kHttp, kFtp };

  CurlTransfer(std::shared_ptr<CurlMulti> multi, Kind kind);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // For setting options before Start.
  [[nodiscard]] CURL* easy() const { return easy_; }
  // Clears the options of an earlier transfer, keeping the callbacks into this object.
  void ResetOptions();

  // Starts the transfer afresh (after Stop, or a finished one).
  [[nodiscard]] bool Start();
  void Stop();

  // HTTP: waits for the final reply's headers. False when the transfer ended without them.
  bool WaitForHeaders();
  // Waits until body data is buffered or the transfer has ended.
  void WaitForBody();
  // Waits for the end of the transfer (e.g. of one without a body).
  void WaitForEnd();

  // False when the transfer failed before the body ended.
  [[nodiscard]] bool Read(void* buffer, uint32_t count, uint32_t& bytes_read);

  [[nodiscard]] bool finished() const { return finished_; }
  [[nodiscard]] CURLcode result() const { return result_; }
  [[nodiscard]] bool headers_complete() const { return headers_complete_; }
  [[nodiscard]] long status() const { return status_; }
  // The final reply's headers as (lower-case name, value).
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& headers() const {
    return headers_;
  }
  // The last complete FTP reply, lines joined by CR LF.
  [[nodiscard]] const std::string& last_reply() const { return last_reply_; }

  // Called by CurlMulti when the transfer has ended.
  void MarkFinished(CURLcode result);

 private:
  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  void HttpHeaderLine(std::string line);
  void FtpReplyLine(std::string line);
  template <typename Done>
  void PumpUntil(Done done);

  std::shared_ptr<CurlMulti> multi_;
  Kind kind_;
  CURL* easy_ = nullptr;
  bool added_ = false;
  bool finished_ = false;
  bool paused_ = false;
  CURLcode result_ = CURLE_OK;

  std::vector<char> buffer_;
  size_t buffer_begin_ = 0;
  size_t buffer_end_ = 0;

  long status_ = 0;
  bool headers_complete_ = false;
  size_t header_bytes_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string reply_in_progress_;
  std::string last_reply_;
};

}  // namespace platform::posix
