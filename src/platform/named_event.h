#pragma once

// A named manual-reset event that other processes open by its name and set: what stops every
// pipe server of one permission manager, and whose existence tells that one runs.
//
// Windows: an event in the global namespace ("Global\NAME"), so that a service in session 0 and
// a client in a user's session meet; made open to SYSTEM and administrators only, so that no
// other user can set it. Linux: the file NAME.event in the permission manager's folder
// (service_folder.h), mode 0600. Each holder keeps a read lock on it (an open file description
// lock), so the event exists while some process holds it; the first holder empties the file,
// setting writes a byte into it, and waiters learn of it through inotify.

#include <cstdint>
#include <string>

#include "platform/unique_handle.h"

namespace platform {

class PipeServer;

class NamedEvent {
 public:
  enum class Outcome {
    kCreated,        // it did not exist: made, not set
    kAlreadyExists,  // opened; or it exists and this process may not open it (nothing held)
    kFailed,
  };

  NamedEvent() = default;

  // Creates the event, not set, or opens the existing one.
  [[nodiscard]] static NamedEvent CreateOrOpen(const std::string& name, Outcome& outcome);

  [[nodiscard]] bool IsOpen() const;
  // False when it is not open or could not be set.
  bool Set();
  [[nodiscard]] bool IsSet() const;

 private:
  friend class PipeServer;

  // The event (Windows); the event file (Linux).
  UniqueHandle handle_;
  // Linux: an inotify descriptor that turns readable when the file is written.
  UniqueHandle watch_;
};

}  // namespace platform
