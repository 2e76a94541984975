// Sends one GET, and after a 401 sends it again with the given Basic credentials; exits 0 when
// the two statuses are the expected ones. A process of its own, because WinINet remembers
// credentials for the rest of a process.
//   internet_auth HOST PORT PATH USER PASSWORD FIRST_STATUS SECOND_STATUS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/internet.h"

int main(int argc, char** argv) {
  if (argc != 8)
    return 2;
  platform::InternetSession session = platform::InternetSession::Open("VelloroAgent");
  platform::InternetConnection connection =
      session.ConnectHttp(argv[1], static_cast<uint16_t>(std::atoi(argv[2])));
  platform::InternetRequest request =
      connection.OpenRequest("GET", argv[3], platform::kInternetFlagReload);
  if (!request.Send())
    return 3;
  const uint32_t first = request.StatusCode().value_or(0);
  if (!request.SetCredential(platform::RequestCredential::kUserName, argv[4]) ||
      !request.SetCredential(platform::RequestCredential::kPassword, argv[5]) || !request.Send()) {
    return 4;
  }
  const uint32_t second = request.StatusCode().value_or(0);
  std::printf("statuses %u %u\n", first, second);
  return first == std::strtoul(argv[6], nullptr, 10) && second == std::strtoul(argv[7], nullptr, 10)
             ? 0
             : 1;
}
