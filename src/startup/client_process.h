#pragma once

// The process-wide objects of a client run, as members in their order of creation. C++ builds
// members in declaration order and destroys them in reverse, which is the teardown the client
// needs: the session goes first, the status file is written while the log is still open, and
// the log closes last. A test builds its own ClientProcess with a record of its choosing.

#include <functional>
#include <memory>
#include <string>

#include "config/client_configuration.h"
#include "items/download_items.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "session/client_status.h"
#include "session/screen_texts.h"
#include "session/variables.h"
#include "session/velloro.h"
#include "startup/run_context.h"
#include "startup/system_info.h"
#include "transport/credentials_prompt.h"
#include "transport/server_selection.h"
#include "transport/transfer_rate_meter.h"
#include "ui/message_box.h"

namespace startup {

struct ClientProcess {
  // The record embedded in the running executable.
  ClientProcess();
  explicit ClientProcess(const config::ClientConfiguration& record);
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // The update session, created on first use (its constructor logs, so after the log is open).
  session::Velloro& Session();

  // The rate meter's clock, then the meter, which the download page reads.
  const std::unique_ptr<platform::TickClock> tick_clock;
  transport::TransferRateMeter rate_meter;
  const config::ClientConfiguration configuration;
  PermissionManager::FileManagerFactory file_managers;
  clientlog::ClientLog log;
  SystemInfo system_info;
  // Reads the versions from `status` only when asked, after everything here is built.
  session::VariableReplacer variables;
  session::ScreenTexts screen_texts;
  RunContext run_context;
  items::DownloadItems download_items;
  session::ClientStatus status;
  // Asked for website and proxy credentials the record and the status do not have; the
  // credentials dialog takes its place with the user interface.
  transport::CancellingCredentialsPrompt credentials_prompt;
  // Creates the downloaders on first use.
  transport::ServerSelection servers;
  // The transfers' error messages; a silent update shows none.
  ui::SystemMessageBoxHost message_boxes;
  // Shows the stand-alone message window and waits until it is closed; until that window
  // exists, the text goes to the log as a line.
  std::function<void(const std::string& text)> show_message;

 private:
  // What the session's finishing step does to the main application and shows the user.
  session::FinishingServices FinishingServices();

  std::unique_ptr<session::Velloro> session_;
};

}  // namespace startup
