#pragma once

// Folders the system names by a shell special-folder number (CSIDL), and the full form of a
// relative path. Windows asks the shell. Linux gives the folder a Linux user expects for each
// number; an environment variable per folder overrides it (tests point them at scratch folders):
//
//   CSIDL                              variable                        default
//   0  desktop                         VELLORO_DIR_DESKTOP             $XDG_DESKTOP_DIR, ~/Desktop
//   11 start menu                      VELLORO_DIR_STARTMENU           $XDG_DATA_HOME/applications,
//                                                                      ~/.local/share/applications
//   25 common desktop                  VELLORO_DIR_COMMONDESKTOP       /usr/share/applications
//   35 common application data         VELLORO_DIR_COMMONAPPDATA       /var/lib
//   36 Windows folder                  VELLORO_DIR_WINDIR              /usr
//   37 system folder                   VELLORO_DIR_SYSTEMDIR           /usr/bin
//   38 program files                   VELLORO_DIR_PROGRAMFILES        /opt
//   43 common program files            VELLORO_DIR_COMMONPROGRAMFILES  /usr/lib
//
// An override that is set but empty stands for a folder the system knows but has no path for.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

inline constexpr int32_t kCsidlDesktop = 0;
inline constexpr int32_t kCsidlStartMenu = 11;
inline constexpr int32_t kCsidlCommonDesktopDirectory = 25;
inline constexpr int32_t kCsidlCommonAppData = 35;
inline constexpr int32_t kCsidlWindows = 36;
inline constexpr int32_t kCsidlSystem = 37;
inline constexpr int32_t kCsidlProgramFiles = 38;
inline constexpr int32_t kCsidlProgramFilesCommon = 43;

// None when the system cannot locate the folder at all; an empty path when it locates it but
// cannot express it as a file-system path (a virtual folder). No trailing separator.
[[nodiscard]] std::optional<std::string> SpecialFolderPath(int32_t csidl);

// `path` made absolute against the current folder, "." and ".." resolved without touching the
// file system; none when the result does not fit the 260-character limit of Windows paths.
[[nodiscard]] std::optional<std::string> FullPathName(const std::string& path);

}  // namespace platform
