/*
 * Builds the FTP side of the internet handles on libcurl. A connect logs in at once with a
 * transfer that has no body, and later look-ups and downloads share that connection's multi
 * handle, so they can reuse its control connection. Each operation resets its easy handle, applies
 * the URL and the connection's options, starts the transfer and waits for the stage it needs: the
 * end for a look-up, the body for a download. The server's last reply is recorded before the
 * result is judged, so it is there after a failure too.
 */
#include <curl/curl.h>

#include "platform/internet.h"
#include "platform/posix/internet_state.h"

namespace platform {
namespace {

using internet_detail::SetLastError;

constexpr uint32_t kFileAttributeNormalValue = 0x80;
constexpr FileTime kTicksPerSecond = 10000000;
// Shifts Unix time to FileTime, which counts 100 ns ticks from 1601: Unix second 0 becomes
// 11644473600 * 10000000 = 116444736000000000.
constexpr FileTime kSecondsFrom1601To1970 = 11644473600ull;

// FTP paths are relative to the login folder unless they begin with "/".
std::string FtpUrl(const internet_detail::Connection& connection, const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "ftp://" + internet_detail::UrlHost(connection.host) + ":" +
                    std::to_string(connection.port) + "/";
  size_t begin = 0;
  // An absolute path needs its first slash encoded, as a plain one only ends the host part:
  // "/pub/a b" becomes "%2Fpub/a%20b", while "pub/a b" stays relative. Repeated leading slashes
  // fold into the one "%2F".
  if (!path.empty() && path[0] == '/') {
    url += "%2F";
    while (begin < path.size() && path[begin] == '/')
      ++begin;
  }
  for (size_t i = begin; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    // "%" is not in the list, so a file called "50%" goes out as "50%25": the path is taken as a
    // raw name, not as encoded text. "?" and "#" are encoded too, or they would end the path.
    const bool plain =
        (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') ||
        std::string_view("/-._~!$&'()*+,;=:@").find(path[i]) != std::string_view::npos;
    if (plain) {
      url += path[i];
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

// libcurl copies the strings it is given here, so the local URL may go when this returns. Callers
// reset the options first and start the transfer afterwards.
void ApplyFtp(CURL* easy, const internet_detail::Connection& connection, const std::string& path) {
  const std::string url = FtpUrl(connection, path);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  if (!connection.user_name.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, connection.user_name.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, connection.password.c_str());
  }
  // "-": the data connection listens on the control connection's own address.
  curl_easy_setopt(easy, CURLOPT_FTPPORT, connection.mode == FtpMode::kActive ? "-" : nullptr);
  // Binary transfer, so that no line-end conversion changes the bytes.
  curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
  internet_detail::ApplyCommonOptions(easy, *connection.session);
}

// Runs a transfer without body to its end; false (with the error set) when it failed.
bool RunWithoutBody(internet_detail::Request& request, const std::string& path) {
  request.transfer.ResetOptions();
  CURL* easy = request.transfer.easy();
  ApplyFtp(easy, *request.connection, path);
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  // The file time has to be requested before the start, or FindFtpFile would read it as unknown.
  curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
  if (!request.transfer.Start()) {
    SetLastError(kInternetErrorInternal);
    return false;
  }
  request.transfer.WaitForEnd();
  internet_detail::SetLastResponse(request.transfer.last_reply());
  if (request.transfer.result() != CURLE_OK) {
    SetLastError(internet_detail::ErrorFromCurl(request.transfer.result(), easy, true));
    return false;
  }
  return true;
}

}  // namespace

InternetConnection InternetSession::ConnectFtp(const std::string& host, uint16_t port,
                                               const std::string& user_name,
                                               const std::string& password, FtpMode mode) {
  if (!session_ || host.empty()) {
    SetLastError(session_ ? kInternetErrorInvalidUrl : kInternetErrorIncorrectHandleState);
    return {};
  }
  auto connection = std::make_shared<internet_detail::Connection>();
  connection->session = session_;
  connection->ftp = true;
  connection->host = host;
  connection->port = port;
  connection->user_name = user_name;
  connection->password = password;
  connection->mode = mode;
  connection->multi = std::make_shared<internet_detail::CurlMulti>();
  // The login is checked now; the control connection stays in the multi handle's cache for
  // the requests that follow.
  internet_detail::Request login(connection, internet_detail::CurlTransfer::Kind::kFtp);
  if (!RunWithoutBody(login, ""))
    return {};
  return InternetConnection(std::move(connection));
}

std::optional<FtpFindData> InternetConnection::FindFtpFile(const std::string& path) {
  if (!connection_ || !connection_->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return std::nullopt;
  }
  internet_detail::Request find(connection_, internet_detail::CurlTransfer::Kind::kFtp);
  if (!RunWithoutBody(find, path))
    return std::nullopt;
  // -1 stands for unknown in both values. Without a size the look-up fails; without a time the
  // entry is still returned, with last_write left as FtpFindData sets it up.
  curl_off_t size = -1;
  curl_off_t time = -1;
  curl_easy_getinfo(find.transfer.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  curl_easy_getinfo(find.transfer.easy(), CURLINFO_FILETIME_T, &time);
  if (size < 0) {
    SetLastError(kInternetErrorNoMoreFiles);
    return std::nullopt;
  }
  FtpFindData data;
  data.attributes = kFileAttributeNormalValue;
  data.size = static_cast<uint64_t>(size);
  if (time >= 0) {
    data.last_write = (static_cast<FileTime>(time) + kSecondsFrom1601To1970) * kTicksPerSecond;
  }
  data.creation = data.last_access = data.last_write;
  // "pub/a.txt" gives "a.txt"; a path that ends in "/" gives an empty name.
  const size_t slash = path.find_last_of('/');
  data.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return data;
}

InternetRequest InternetConnection::OpenFtpFile(const std::string& path) {
  if (!connection_ || !connection_->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return {};
  }
  auto request = std::make_unique<internet_detail::Request>(
      connection_, internet_detail::CurlTransfer::Kind::kFtp);
  request->transfer.ResetOptions();
  CURL* easy = request->transfer.easy();
  ApplyFtp(easy, *connection_, path);
  if (!request->transfer.Start()) {
    SetLastError(kInternetErrorInternal);
    return {};
  }
  // Open means the server has accepted the RETR: data flows or the (empty) file has ended.
  request->transfer.WaitForBody();
  internet_detail::SetLastResponse(request->transfer.last_reply());
  // The result is judged only once the transfer has finished; while data still flows, the open
  // counts as successful.
  if (request->transfer.finished() && request->transfer.result() != CURLE_OK) {
    SetLastError(internet_detail::ErrorFromCurl(request->transfer.result(), easy, true));
    return {};
  }
  request->sent = true;
  return InternetRequest(std::move(request));
}

std::optional<uint64_t> InternetRequest::FtpFileSize() const {
  if (!request_ || !request_->connection->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return std::nullopt;
  }
  // The size is what the server announced for this transfer, not a count of bytes read; libcurl
  // reports -1 when it is unknown.
  curl_off_t size = -1;
  curl_easy_getinfo(request_->transfer.easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  if (size < 0) {
    SetLastError(kInternetErrorExtended);
    return std::nullopt;
  }
  return static_cast<uint64_t>(size);
}

}  // namespace platform
