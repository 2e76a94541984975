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

bool DownloadShortcut::ReadNode(const platform::XmlNode& element, const std::string& context) {
  const uint32_t os_bit = system_info_.OsBit();
  const bool read =
      ReadDirectoryChildren(element, context, os_bit, log_, translate_tag_,
                            [this](const platform::XmlNode& directory, const std::string& folder) {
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

bool DownloadShortcut::Apply(const std::string& context) {
  return true;
}

}  // namespace items
