#pragma once

// Shortcuts (shell links) that an installation creates, in folders named like the file list's.

#include <cstdint>
#include <string>
#include <vector>

#include "items/directory_walk.h"
#include "items/download_base.h"
#include "log/client_log.h"
#include "platform/shell_link.h"
#include "platform/system_info.h"

namespace items {

struct ShortcutEntry {
  std::string link_path;
  std::string target;
  std::string icon_source;  // empty: the target's own icon
  int32_t icon_index = 0;
  std::string description;
};

class DownloadShortcut : public DownloadBase {
 public:
  DownloadShortcut(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                   DirTagTranslator translate_tag);
  DownloadShortcut(const DownloadShortcut&) = delete;
  DownloadShortcut& operator=(const DownloadShortcut&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "Shortcut"; }
  // `context` is the folder of the enclosing Directory elements. False only when a directory
  // tag cannot be translated; the links read before that stay.
  bool ReadNode(const xml::Node& element, const std::string& context) override;
  // Creates every link in list order (platform::ShellLinkWriter, COM set up on this thread
  // while it runs); false at the first link that cannot be created, the links before it stay.
  // `context` is unused.
  bool Apply(const std::string& context) override;

  [[nodiscard]] const std::vector<ShortcutEntry>& Entries() const { return entries_; }

 private:
  bool CreateShortcut(const platform::ShellLinkWriter& links, const ShortcutEntry& entry);

  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  DirTagTranslator translate_tag_;
  std::vector<ShortcutEntry> entries_;
};

}  // namespace items
