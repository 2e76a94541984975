// A process that is not the update client, on the permission manager's pipe.
//   pipe_peer greet PIPE_NAME           greets the server: exit 0 when it answered the
//                                       greeting, 1 when it ended the connection, 2 when there
//                                       was nothing to connect to
//   pipe_peer stall PIPE_NAME READY     greets, sends half an OPEN request, writes READY and
//                                       waits (two minutes at most) for the test to end it

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "permission_manager/pipe_protocol.h"
#include "platform/named_pipe.h"

namespace {

using PermissionManager::PipeRequest;

platform::ByteSpan Bytes(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}

bool Greet(platform::PipeConnection& pipe) {
  const auto code = static_cast<uint32_t>(PipeRequest::kGreeting);
  char answer[PermissionManager::kGreetingSize] = {};
  return pipe.Write({Bytes(&code, sizeof(code)), Bytes(PermissionManager::kGreeting.data(),
                                                       PermissionManager::kGreetingSize)}) &&
         pipe.ReadExact(answer, sizeof(answer)) &&
         std::string_view(answer, sizeof(answer)) == PermissionManager::kGreeting;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3)
    return 3;
  const std::string mode = argv[1];
  platform::PipeConnection pipe = platform::PipeConnection::Connect(argv[2]);
  if (!pipe.IsOpen())
    return 2;
  if (!Greet(pipe))
    return 1;
  if (mode == "greet")
    return 0;
  if (mode != "stall" || argc != 4)
    return 3;
  const auto code = static_cast<uint32_t>(PipeRequest::kOpen);
  const std::vector<uint8_t> half(sizeof(PermissionManager::OpenPayload) / 2, 0);
  if (!pipe.Write({Bytes(&code, sizeof(code)), Bytes(half.data(), half.size())}))
    return 1;
  { std::ofstream(std::filesystem::u8path(argv[3])) << "ready"; }
  std::this_thread::sleep_for(std::chrono::minutes(2));
  return 0;
}
