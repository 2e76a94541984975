#pragma once

// The process-wide objects of a client run, as members in their order of creation. C++ builds
// members in declaration order and destroys them in reverse, which is the teardown the client
// needs: whatever is written at the end is written while the log is still open, and the log
// closes last. A test builds its own ClientProcess with a record of its choosing.

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "startup/run_context.h"
#include "startup/system_info.h"

namespace startup {

struct ClientProcess {
  // The record embedded in the running executable.
  ClientProcess();
  explicit ClientProcess(const config::ClientConfiguration& record);
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  const config::ClientConfiguration configuration;
  PermissionManager::FileManagerFactory file_managers;
  clientlog::ClientLog log;
  SystemInfo system_info;
  RunContext run_context;
};

}  // namespace startup
