#pragma once

// The platform machinery a client process sets up before anything else and tears down last:
// on Windows COM (apartment model), the windowing code and the common control classes; on
// Linux the locale.

namespace platform {

class PlatformSession {
 public:
  PlatformSession();
  // Not trivial on Windows, where it ends COM.
  ~PlatformSession();  // NOLINT(performance-trivially-destructible)
  PlatformSession(const PlatformSession&) = delete;
  PlatformSession& operator=(const PlatformSession&) = delete;

 private:
  bool com_initialised_ = false;
};

// What a thread of the client's own needs of the platform before it uses the system's services
// (Windows: COM in the apartment model, kept for the thread's life; nothing on Linux). The
// main thread has it from the PlatformSession. False when it cannot be had; a no-op once done.
bool PrepareThisThread();

}  // namespace platform
