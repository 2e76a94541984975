#pragma once

// The Directory elements that the file list and the shortcut section nest: each names a folder
// by a directory tag, an absolute path or a name below the enclosing folder.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "items/directory_tags.h"
#include "log/client_log.h"
#include "xml/document.h"

namespace items {

// What to read below one Directory element, given the folder it stands for; false stops.
using DirectoryReader = std::function<bool(const xml::Node& directory, const std::string& folder)>;

// Reads the Directory children of `element` (which stands for `folder`) in document order with
// `read`. A Directory without a name is passed over with its content. False, after the log
// pair "Directory tag translation failed", when a tag cannot be translated, and as soon as
// `read` gives false.
bool ReadDirectoryChildren(const xml::Node& element, const std::string& folder, uint32_t os_bit,
                           clientlog::ClientLog& log, const DirTagTranslator& translate,
                           const DirectoryReader& read);

}  // namespace items
