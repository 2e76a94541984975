#include "items/download_shortcut.h"

#include <utility>

#include "items/directory_tags.h"
#include "items/item_node_list.h"
#include "items/item_text.h"
#include "platform/paths.h"

namespace items {

DownloadShortcut::DownloadShortcut(platform::SystemInfo& system_info, clientlog::ClientLog& log,
                                   DirTagTranslator translate_tag)
    : system_info_(system_info), log_(log), translate_tag_(std::move(translate_tag)) {}

bool DownloadShortcut::ReadNode(const xml::Node& element, const std::string& context) {
  const uint32_t os_bit = system_info_.OsBit();
  const bool read =
      ReadDirectoryChildren(element, context, os_bit, log_, translate_tag_,
                            [this](const xml::Node& directory, const std::string& folder) {
                              return ReadNode(directory, folder);
                            });
  if (!read)
    return false;
  ItemNodeList links(os_bit, log_);
  links.Select(element, "File");
  while (links.Next()) {
    ShortcutEntry entry;
    entry.link_path = ExpandPathTag(
        platform::NormalizePath(context + "\\" + links.Attribute("Name")), translate_tag_);
    entry.target = ExpandPathTag(links.Attribute("Target"), translate_tag_);
    entry.icon_source = ExpandPathTag(links.Attribute("IconSource"), translate_tag_);
    entry.description = links.Attribute("Description");
    const std::string icon_index = links.Attribute("IconIndex");
    entry.icon_index = icon_index.empty() ? 0 : ParseDecimalPrefix(icon_index);
    entries_.push_back(std::move(entry));
  }
  return true;
}

bool DownloadShortcut::Apply(const std::string& /*context*/) {
  const platform::ShellLinkWriter links;
  for (const ShortcutEntry& entry : entries_) {
    if (!CreateShortcut(links, entry)) {
      log_.LogPair("Unable to create shortcut", entry.link_path);
      // Links created before this one stay in place, and the entries after it are not tried.
      return false;
    }
    log_.LogPair("Created shortcut", entry.link_path);
  }
  return true;
}

bool DownloadShortcut::CreateShortcut(const platform::ShellLinkWriter& links,
                                      const ShortcutEntry& entry) {
  const platform::ShellLinkResult result = links.Create(
      {entry.link_path, entry.target, entry.description, entry.icon_source, entry.icon_index});
  // Logs the step that failed with the detail known here; Apply then adds its own line naming the
  // link, so one failure leaves two log entries.
  switch (result.step) {
    case platform::ShellLinkStep::kDone:
      return true;
    case platform::ShellLinkStep::kCreateObject:
      log_.LogError("Error trying to open COM object CLSID_ShellLink", result.error_code);
      return false;
    case platform::ShellLinkStep::kSetPath:
      log_.LogPair("Unable to set path", entry.link_path);
      return false;
    case platform::ShellLinkStep::kSave:
      log_.LogError("Unable to save link", result.error_code);
      return false;
  }
  // Reached only if the step is none of the values above, which counts as a failure.
  return false;
}

}  // namespace items
