#include "platform/posix/curl_transfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <sys/select.h>

namespace platform::posix {
namespace {

// libcurl's receive buffer, the most one recv takes. Its default
// (16 KiB) costs a system call and a multi round per 16 KiB.
constexpr long kReceiveSize = 128L * 1024;
// Room for several write pieces, so a piece rarely finds the buffer too full and pauses the
// transfer (libcurl then copies the held piece once more).
constexpr size_t kBufferSize = 4 * static_cast<size_t>(kReceiveSize);
// A reply whose headers run past this is refused.
constexpr size_t kMaxHeaderBytes = size_t{256} * 1024;
// How long to wait while libcurl has no socket to wait on.
constexpr int kBusyWaitMs = 5;

std::string TrimLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.pop_back();
  return line;
}

bool StartsWithReplyCode(const std::string& line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2])) && (line[3] == ' ' || line[3] == '-');
}

}  // namespace

CurlMulti::CurlMulti() : multi_(curl_multi_init()) {}

CurlMulti::~CurlMulti() {
  if (multi_ != nullptr)
    curl_multi_cleanup(multi_);
}

void CurlMulti::Perform() {
  int running = 0;
  curl_multi_perform(multi_, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE)
      continue;
    char* owner = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
    if (owner != nullptr)
      reinterpret_cast<CurlTransfer*>(owner)->MarkFinished(message->data.result);
  }
}

void CurlMulti::Poll(int timeout_ms) {
  // With no socket to watch libcurl is busy with something it cannot signal (right after a
  // passive-mode reply on a reused FTP login, for one), so the wait must be short.
  fd_set read_set;
  fd_set write_set;
  fd_set error_set;
  FD_ZERO(&read_set);
  FD_ZERO(&write_set);
  FD_ZERO(&error_set);
  int max_fd = -1;
  if (curl_multi_fdset(multi_, &read_set, &write_set, &error_set, &max_fd) == CURLM_OK &&
      max_fd == -1) {
    timeout_ms = std::min(timeout_ms, kBusyWaitMs);
  }
  curl_multi_poll(multi_, nullptr, 0, timeout_ms, nullptr);
}

CurlTransfer::CurlTransfer(std::shared_ptr<CurlMulti> multi, Kind kind)
    : multi_(std::move(multi)), kind_(kind), easy_(curl_easy_init()) {
  ResetOptions();
}

void CurlTransfer::ResetOptions() {
  if (easy_ == nullptr)
    return;
  Stop();
  curl_easy_reset(easy_);
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, reinterpret_cast<char*>(this));
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveSize);
}

CurlTransfer::~CurlTransfer() {
  Stop();
  if (easy_ != nullptr)
    curl_easy_cleanup(easy_);
}

bool CurlTransfer::Start() {
  Stop();
  if (easy_ == nullptr || multi_->get() == nullptr)
    return false;
  finished_ = false;
  paused_ = false;
  result_ = CURLE_OK;
  buffer_begin_ = buffer_end_ = 0;
  status_ = 0;
  headers_complete_ = false;
  header_bytes_ = 0;
  headers_.clear();
  reply_in_progress_.clear();
  last_reply_.clear();
  if (curl_multi_add_handle(multi_->get(), easy_) != CURLM_OK)
    return false;
  added_ = true;
  return true;
}

void CurlTransfer::Stop() {
  if (!added_)
    return;
  curl_multi_remove_handle(multi_->get(), easy_);
  added_ = false;
}

template <typename Done>
void CurlTransfer::PumpUntil(Done done) {
  while (added_ && !finished_ && !done()) {
    // A paused transfer moves only when the caller has drained the buffer.
    if (paused_ && buffer_begin_ < buffer_end_)
      return;
    multi_->Perform();
    if (finished_ || done())
      return;
    multi_->Poll(1000);
  }
}

bool CurlTransfer::WaitForHeaders() {
  PumpUntil([this] { return headers_complete_; });
  return headers_complete_;
}

void CurlTransfer::WaitForBody() {
  PumpUntil([this] { return buffer_begin_ < buffer_end_; });
}

void CurlTransfer::WaitForEnd() {
  PumpUntil([] { return false; });
}

bool CurlTransfer::Read(void* buffer, uint32_t count, uint32_t& bytes_read) {
  bytes_read = 0;
  if (!added_)
    return false;
  while (true) {
    if (buffer_begin_ < buffer_end_) {
      const size_t take = std::min<size_t>(count, buffer_end_ - buffer_begin_);
      std::memcpy(buffer, buffer_.data() + buffer_begin_, take);
      buffer_begin_ += take;
      if (buffer_begin_ == buffer_end_)
        buffer_begin_ = buffer_end_ = 0;
      bytes_read = static_cast<uint32_t>(take);
      return true;
    }
    if (finished_)
      return result_ == CURLE_OK;
    if (paused_) {
      // Resuming may deliver the held piece at once, through OnWrite.
      paused_ = false;
      curl_easy_pause(easy_, CURLPAUSE_CONT);
      continue;
    }
    WaitForBody();
  }
}

void CurlTransfer::MarkFinished(CURLcode result) {
  finished_ = true;
  result_ = result;
  if (status_ > 0)
    headers_complete_ = true;
}

size_t CurlTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const size_t total = size * count;
  // The body has begun, so the headers seen last are the final reply's (redirects and
  // 1xx replies came before).
  transfer->headers_complete_ = true;
  std::vector<char>& buffer = transfer->buffer_;
  size_t& begin = transfer->buffer_begin_;
  size_t& end = transfer->buffer_end_;
  if (buffer.size() < kBufferSize)
    buffer.resize(kBufferSize);
  const size_t held = end - begin;
  if (buffer.size() - held < total) {
    if (held > 0) {
      transfer->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    buffer.resize(total);
  }
  if (buffer.size() - end < total) {
    // What the reader left moves to the front; it is at most one buffer less a piece.
    std::memmove(buffer.data(), buffer.data() + begin, held);
    begin = 0;
    end = held;
  }
  std::memcpy(buffer.data() + end, data, total);
  end += total;
  return total;
}

size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  const size_t total = size * count;
  transfer->header_bytes_ += total;
  if (transfer->header_bytes_ > kMaxHeaderBytes)
    return 0;
  std::string line(data, total);
  if (transfer->kind_ == Kind::kHttp) {
    transfer->HttpHeaderLine(std::move(line));
  } else {
    transfer->FtpReplyLine(std::move(line));
  }
  return total;
}

void CurlTransfer::HttpHeaderLine(std::string line) {
  line = TrimLineEnd(std::move(line));
  if (line.rfind("HTTP/", 0) == 0) {
    // A new reply: after a redirect or a 1xx only the last one counts.
    const size_t space = line.find(' ');
    status_ = space == std::string::npos ? 0 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    headers_.clear();
    headers_complete_ = false;
    return;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos)
    return;
  std::string name = line.substr(0, colon);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  size_t value_begin = colon + 1;
  while (value_begin < line.size() && (line[value_begin] == ' ' || line[value_begin] == '\t')) {
    ++value_begin;
  }
  std::string value = line.substr(value_begin);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.pop_back();
  headers_.emplace_back(std::move(name), std::move(value));
}

void CurlTransfer::FtpReplyLine(std::string line) {
  line = TrimLineEnd(std::move(line));
  if (StartsWithReplyCode(line)) {
    const bool continues_reply =
        !reply_in_progress_.empty() && reply_in_progress_.compare(0, 3, line, 0, 3) == 0;
    if (!continues_reply)
      reply_in_progress_.clear();
    if (!reply_in_progress_.empty())
      reply_in_progress_ += "\r\n";
    reply_in_progress_ += line;
    if (line[3] == ' ') {
      last_reply_ = std::move(reply_in_progress_);
      reply_in_progress_.clear();
    }
  } else if (!reply_in_progress_.empty()) {
    // Inner line of a multi-line reply. libcurl's own "headers" (Content-Length and the like
    // for a request without body) come outside replies and are skipped.
    reply_in_progress_ += "\r\n" + line;
  }
}

}  // namespace platform::posix
