#pragma once

// The server's side of one connection of the permission manager's pipe: it reads requests,
// carries them out with file managers of its own and writes the replies, until the client
// leaves or breaks the protocol. Nothing is shared between connections: each has its table of
// open files, numbered from 1 in the order they were opened and never reused.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/release_requests.h"

namespace PermissionManager {

// What a connection is served over: the pipe, or a fuzzer's bytes.
class IPipeStream {
 public:
  virtual ~IPipeStream() = default;
  // Exactly `count` bytes; false when the client has gone or failed first.
  virtual bool ReadExact(void* buffer, size_t count) = 0;
  // One read of at most `count` bytes; none when the client has gone.
  virtual std::optional<size_t> ReadSome(void* buffer, size_t count) = 0;
  // Writes one reply and waits until it is on its way.
  virtual bool WriteReply(const void* data, size_t count) = 0;
  // Whether a read would find bytes, or the end, without waiting; a stream that cannot tell
  // says no, and then every reply goes before the next request is read.
  virtual bool InputWaiting() { return false; }
  // Writes the replies in order, each as WriteReply would.
  virtual bool WriteReplies(std::span<const std::span<const uint8_t>> replies) {
    for (const std::span<const uint8_t> reply : replies) {
      if (!WriteReply(reply.data(), reply.size()))
        return false;
    }
    return true;
  }
};

struct ServeOptions {
  // Makes the file managers that carry the file requests (OPEN to COPY) out. Without it those
  // requests are refused, as the service refuses them: carried out with its rights for
  // whoever controls the client's process, they would be those rights on every path.
  std::function<std::unique_ptr<IClientFileManager>()> make_file_manager;
  // Makes what carries RELEASE and INSTALL out for this connection; without it both are
  // refused.
  std::function<std::unique_ptr<IReleaseRequests>()> make_release_requests;
  // Whether a farewell ends the process: only the temporary server of one installation obeys
  // it; the installed service refuses it.
  bool obey_farewell = false;
  // Ends the serving process when the farewell arrives (platform::EndProcess in the service).
  // Should it return, the connection ends.
  std::function<void(uint32_t exit_code)> end_process;
  // Told of each request refused, by its name and what it named (never data).
  std::function<void(const std::string& request)> report_refusal;
};

// Serves the connection until it ends; every file it opened is closed by then. Requests that
// are already waiting are carried out before their replies go, which then go together: WRITEs
// (READs) that follow each other on one file are handed to its manager together
// (IClientFileManager::WriteFiles, ReadFiles), and any other request has the replies before it
// sent first. Every request gets the reply it would have had alone, in order. A request it
// cannot take (an unknown code, a file number outside its table, a CLOSE above 50, a READ above
// 8192 bytes, a payload cut short, a failed OPEN, a reply that cannot be written) ends the
// connection. A refused request (see ServeOptions) is answered with its failure, and the
// connection goes on.
void ServeConnection(IPipeStream& pipe, const ServeOptions& options);

}  // namespace PermissionManager
