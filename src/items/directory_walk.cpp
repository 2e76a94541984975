#include "items/directory_walk.h"

#include "items/item_node_list.h"
#include "support/path_split.h"

namespace items {

bool ReadDirectoryChildren(const xml::Node& element, const std::string& folder, uint32_t os_bit,
                           clientlog::ClientLog& log, const DirTagTranslator& translate,
                           const DirectoryReader& read) {
  ItemNodeList directories(os_bit, log);
  directories.Select(element, "Directory");
  while (directories.Next()) {
    std::string name = directories.Attribute("Name");
    if (name.empty())
      continue;
    if (name.front() == '<') {
      const std::string translated = translate(name);
      if (translated.empty()) {
        log.LogPair("Directory tag translation failed", name);
        return false;
      }
      name = translated;
    }
    const std::string path =
        folder.empty() ? name : support::StripTrailingSeparators(folder) + "\\" + name;
    if (!read(directories.Current(), path))
      return false;
  }
  return true;
}

}  // namespace items
