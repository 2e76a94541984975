#pragma once

// Directory tags such as "<WinDir>" name folders that differ from machine to machine; an update
// description uses them instead of absolute folders. Windows asks the shell for each folder;
// Linux maps each tag to an XDG or conventional folder that an environment variable can
// override.

#include <string>
#include <string_view>

namespace items {

// The folder a whole tag stands for: the client folder for "<ApplicationDir>", the client drive
// for "<CurrentDrive>", else the table's folder (letter case ignored). A tag not in the table
// stands for the client folder; empty only when the system has no path for a known folder.
[[nodiscard]] std::string TranslateDirTag(std::string_view tag);

// The table lookup behind TranslateDirTag, with the folder to give when the tag is unknown or
// the system cannot be asked.
[[nodiscard]] std::string ShellFolderForTag(std::string_view tag, std::string_view fallback);

// The text with its first tag replaced (what stands before the tag is dropped), normalised; a
// text without a closed tag comes back unchanged.
[[nodiscard]] std::string ExpandPathTag(std::string_view text);

// Separators made the platform's own, runs of separators collapsed (a UNC start kept), a
// leading "." made absolute against the current folder.
[[nodiscard]] std::string NormalizePath(std::string_view path);

}  // namespace items
