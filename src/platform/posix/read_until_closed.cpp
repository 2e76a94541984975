/*
 * Gathers a descriptor's output until the other end closes, with one deadline for the whole read.
 */
#include "platform/posix/read_until_closed.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace platform::posix {

bool ReadUntilClosed(int fd, std::string& output, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), INT_MAX)));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return false;
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR)
      continue;
    // A read error ends the loop like the end of the data, with true. What was gathered stays in
    // `output`, also when the time runs out.
    if (count <= 0)
      return true;
    output.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace platform::posix
