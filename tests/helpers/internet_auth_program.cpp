// Sends one GET, and after the first reply sends it again with the given Basic credentials;
// exits 0 when the two statuses are the expected ones. A process of its own, because WinINet
// remembers credentials and connections for the rest of a process.
//   internet_auth [--proxy=HOST:PORT] HOST PORT PATH USER PASSWORD FIRST_STATUS SECOND_STATUS
// With a proxy the credentials are the proxy's.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/internet.h"

int main(int argc, char** argv) {
  std::string proxy;
  int first_argument = 1;
  if (argc > 1 && std::string(argv[1]).rfind("--proxy=", 0) == 0) {
    proxy = std::string(argv[1]).substr(8);
    first_argument = 2;
  }
  if (argc - first_argument != 7)
    return 2;
  char** arguments = argv + first_argument;
  platform::InternetSession session = platform::InternetSession::Open("VelloroAgent", {proxy, ""});
  platform::InternetConnection connection =
      session.ConnectHttp(arguments[0], static_cast<uint16_t>(std::atoi(arguments[1])));
  platform::InternetRequest request =
      connection.OpenRequest("GET", arguments[2], platform::kInternetFlagReload);
  if (!request.Send())
    return 3;
  const uint32_t first = request.StatusCode().value_or(0);
  const auto user = proxy.empty() ? platform::RequestCredential::kUserName
                                  : platform::RequestCredential::kProxyUserName;
  const auto password = proxy.empty() ? platform::RequestCredential::kPassword
                                      : platform::RequestCredential::kProxyPassword;
  if (!request.SetCredential(user, arguments[3]) ||
      !request.SetCredential(password, arguments[4]) || !request.Send()) {
    return 4;
  }
  const uint32_t second = request.StatusCode().value_or(0);
  std::printf("statuses %u %u\n", first, second);
  return first == std::strtoul(arguments[5], nullptr, 10) &&
                 second == std::strtoul(arguments[6], nullptr, 10)
             ? 0
             : 1;
}
