#pragma once

// The permission manager's listening loop: a thread per connection, each served by
// ServeConnection once the process at the other end has shown that it runs the update client.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "permission_manager/serve_connection.h"
#include "platform/named_pipe.h"

namespace PermissionManager {

struct PipeServerOptions {
  std::string pipe_name;
  std::string stop_event_name;
  // Whether a process running this executable is served. Any other process is disconnected
  // before a request of its is read, and nothing is said about it: the service runs with rights
  // its clients do not have, and the update client is the only program meant to use them.
  std::function<bool(const platform::ExecutableIdentity& peer)> is_trusted_peer;
  // Its report_refusal is not used: refusals go to report_refusal below, with the peer.
  ServeOptions serve;
  // When set, a farewell is obeyed only from this process (the client that started the
  // temporary server), whatever serve.obey_farewell says for the others.
  std::optional<uint32_t> farewell_only_from;
  // Told of each refused request with who sent it (the system's log in the service).
  std::function<void(const std::string& text)> report_refusal;
  // Tells why listening ended early ("Unable to create a named pipe" and the like), with the
  // system's error code.
  std::function<void(const std::string& text, uint32_t error)> show_error;
};

// Listens until the stop event is set or listening fails. Connections that are being served go
// on until their clients leave.
void ServePipe(const PipeServerOptions& options);

}  // namespace PermissionManager
