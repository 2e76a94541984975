#pragma once

// A desktop notification, the Linux stand-in for a tray icon's balloon: shown by notify-send
// (the program named by VELLORO_NOTIFY_SEND, by default /usr/bin/notify-send) when the process
// runs in a graphical session (DISPLAY or WAYLAND_DISPLAY set).

#include "view/window_host.h"

namespace platform::posix {

// False when there is no graphical session, no such program, or it did not succeed within two
// seconds (it is then ended). The title and the text are passed as arguments of their own,
// without a shell.
bool ShowDesktopNotification(const window_model::Balloon& balloon);

}  // namespace platform::posix
