#pragma once

// Directory tags such as "<WinDir>" name folders that differ from machine to machine; an update
// description uses them instead of absolute folders. Windows asks the shell for each folder;
// Linux maps each tag to an XDG or conventional folder that an environment variable can
// override (platform/shell_folders.h).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {
struct ClientPaths;
}

namespace items {

// Translates a whole directory tag to its folder; empty when the folder cannot be had.
using DirTagTranslator = std::function<std::string(std::string_view tag)>;

// One row of the tag table: the tag, the shell's special-folder number, and the description
// the vendor sees beside it.
struct DirectoryTag {
  std::string_view tag;
  int32_t folder;
  std::string_view description;
};

// The tags in the order they are searched.
[[nodiscard]] std::span<const DirectoryTag> DirectoryTagTable();

// The folder a whole tag stands for: the client folder for "<ApplicationDir>", the client drive
// for "<CurrentDrive>" (both exact case), else the table's folder (letter case ignored). A tag
// not in the table stands for the client folder; empty only when the system has no path for a
// known folder.
[[nodiscard]] std::string TranslateDirTag(std::string_view tag, const platform::ClientPaths& paths);

// The table lookup behind TranslateDirTag, with the folder to give when the tag is unknown or
// the system cannot locate the folder.
[[nodiscard]] std::string ShellFolderForTag(std::string_view tag, std::string_view fallback);

// The text with its first tag replaced by `translate` (what stands before the tag is dropped),
// normalised; a text without a closed tag comes back unchanged.
[[nodiscard]] std::string ExpandPathTag(std::string_view text, const DirTagTranslator& translate);

}  // namespace items
