#pragma once

// Shell links (shortcuts). Windows: a .lnk file saved by the shell's link object
// (CLSID_ShellLink through IShellLinkW and IPersistFile). Linux: a freedesktop desktop entry
// (Type=Application) written to a temporary file in the link's folder and renamed over the
// link, so that a reader never sees half a file; the link's file name takes ".desktop" in
// place of ".lnk" (ShellLinkFilePath). On both targets the folder must exist already, and an
// existing link of the same name is replaced.

#include <cstdint>
#include <string>

namespace platform {

struct ShellLink {
  std::string link_path;
  // What the link starts: a program path, on Linux written as the entry's Exec.
  std::string target;
  std::string description;  // empty: none
  std::string icon_source;  // empty: the target's own icon
  // The icon's index in `icon_source`; a desktop entry names a single icon file, so Linux
  // has no use for it.
  int32_t icon_index = 0;
};

// The step at which creating a link stopped.
enum class ShellLinkStep : uint8_t {
  kDone,          // the link is saved
  kCreateObject,  // the shell's link object could not be made (Windows only)
  kSetPath,       // the link object refused the target (Windows only)
  kSave,          // the link file could not be written, as into a folder that does not exist
};

struct ShellLinkResult {
  ShellLinkStep step = ShellLinkStep::kDone;
  // The system's error code of the failed step: an HRESULT on Windows, an errno value on
  // Linux; 0 where the system gave none.
  uint32_t error_code = 0;

  [[nodiscard]] bool Succeeded() const { return step == ShellLinkStep::kDone; }
};

// Creates links from the calling thread. On Windows COM is set up on that thread as a
// single-threaded apartment for the writer's lifetime (a thread that already chose another
// model keeps it); keep the writer on the thread that made it.
class ShellLinkWriter {
 public:
  ShellLinkWriter();
  // Not trivial on Windows, where it ends COM again.
  ~ShellLinkWriter();  // NOLINT(performance-trivially-destructible)
  ShellLinkWriter(const ShellLinkWriter&) = delete;
  ShellLinkWriter& operator=(const ShellLinkWriter&) = delete;

  [[nodiscard]] ShellLinkResult Create(const ShellLink& link) const;

 private:
  bool com_initialised_ = false;
};

// The file a link at `link_path` is saved to: the path itself on Windows; on Linux the path
// with "/" for "\" and the extension ".desktop" in place of ".lnk" (letter case ignored), or
// added to a name that has another extension or none.
[[nodiscard]] std::string ShellLinkFilePath(const std::string& link_path);

}  // namespace platform
