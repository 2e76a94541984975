#pragma once

// Directory tags such as "<WinDir>" name folders that differ from machine to machine; an update
// description uses them instead of absolute folders. Windows asks the shell for each folder;
// Linux maps each tag to an XDG or conventional folder that an environment variable can
// override (platform/shell_folders.h).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace items {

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
[[nodiscard]] std::string TranslateDirTag(std::string_view tag);

// The table lookup behind TranslateDirTag, with the folder to give when the tag is unknown or
// the system cannot locate the folder.
[[nodiscard]] std::string ShellFolderForTag(std::string_view tag, std::string_view fallback);

// The text with its first tag replaced (what stands before the tag is dropped), normalised; a
// text without a closed tag comes back unchanged.
[[nodiscard]] std::string ExpandPathTag(std::string_view text);

// Separators made the platform's own, runs of separators collapsed (a UNC start kept), a
// leading "." made absolute against the current folder.
[[nodiscard]] std::string NormalizePath(std::string_view path);

}  // namespace items
