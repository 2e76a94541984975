#pragma once

// The privileged service's own folders (the releases it installs from, its state): nobody but
// the service's account (and on Windows the administrators) may read or change them, or a user
// could swap a release after the service checked it.

#include <string>

namespace platform {

struct ServiceStateFolder {
  // Without a trailing separator ("\" made "/" on Linux). Set when refused too, so that the log
  // can name it.
  std::string path;
  // Why the folder cannot be used safely; empty when it can.
  std::string refusal;

  [[nodiscard]] bool usable() const { return refusal.empty(); }
};

// Makes the folder at the absolute `path`, with the parents that are missing, or checks the
// one there; every call checks again.
//
// Linux: the folder belongs to this process's user and has mode 0700 (a folder of ours with
// another mode is given 0700); missing parents are made with mode 0755. Refused when the path
// or a parent is a symbolic link or not a folder, when the folder belongs to another user, when
// a parent belongs to a user other than root and this one, or when others may write to a
// parent that is not sticky: whoever may rename entries of a parent could put a folder of
// their own in the place of ours.
//
// Windows: the folder's DACL is protected (nothing inherited) and gives full control to SYSTEM
// and BUILTIN\Administrators only, passed on to what is made in it; set on a new folder and
// set again on an existing one. Refused when the folder is a reparse point (a junction or a
// link) or not a folder, and when it belongs to an account other than SYSTEM, the
// Administrators and this process's own: its owner could give itself access again, and one
// made ahead by a user may still be held open by them. Parents are not checked (the root of a
// volume belongs to an installer account); keep the service's folders below one made here.
[[nodiscard]] ServiceStateFolder MakeServiceStateFolder(const std::string& path);

// Where the service keeps its folders: Linux "/var/lib/velloro"; Windows the common
// application data folder (CSIDL_COMMON_APPDATA) + "\Velloro", empty when the system does not
// say. Linux takes $VELLORO_SERVICE_STATE_DIR instead when it is set. Not made here.
[[nodiscard]] std::string DefaultServiceStateRoot();

}  // namespace platform
