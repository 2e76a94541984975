/*
 * Plants a junction or symbolic link for a test and takes it away again. The constructor tries the
 * Windows call for a symbolic link and falls back to `ln -s` through Wine when no link appears. It
 * remembers whether Linux made the link, because the destructor then removes it through Linux as
 * well. After a failure why_not_ holds the reason and the destructor does nothing.
 */
#include "support/followed_link.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <winioctl.h>

#include <cstring>
#include <vector>

#include "support/test_files.h"
#include "support/text.h"
#include "support/win32/linux_shell.h"

namespace test_support {
namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The mount-point form of REPARSE_DATA_BUFFER, which mingw's headers leave to the driver kit.
struct MountPointBuffer {
  // The tag, data_length and reserved form an 8-byte header that data_length does not count. The
  // name offsets are in bytes from the start of `names`, which lies at byte 16.
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
  WCHAR names[1];
};

bool MakeLink(const std::string& target, const std::string& link, bool& on_linux,
              std::string& why_not) {
  // Windows has separate link types for files and folders, so the target is looked at first; a
  // missing target gets a link of the file type.
  const DWORD attributes = GetFileAttributesW(Wide(target).c_str());
  const DWORD flags =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
          ? SYMBOLIC_LINK_FLAG_DIRECTORY
          : 0;
  // Wine's CreateSymbolicLinkW says it succeeded and makes nothing.
  if (CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), flags) && Exists(link))
    return true;
  const std::string linux_target = LinuxPath(target);
  const std::string linux_link = LinuxPath(link);
  if (linux_target.empty() || linux_link.empty()) {
    why_not = "CreateSymbolicLinkW made no link (it needs the right to) and this is not Wine";
    return false;
  }
  on_linux =
      RunLinuxShell("ln -s '" + linux_target + "' '" + linux_link + "'", link + ".ln-result");
  if (on_linux && Exists(link))
    return true;
  why_not = "ln -s under Wine made no link at " + linux_link;
  return false;
}

// A junction is an empty folder that carries a mount-point reparse tag, so the folder is made
// first and the tag is written to it afterwards.
bool MakeJunction(const std::string& target, const std::string& link, std::string& why_not) {
  if (!CreateDirectoryW(Wide(link).c_str(), nullptr)) {
    why_not = "cannot make the folder " + link;
    return false;
  }
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
  const HANDLE folder =
      CreateFileW(Wide(link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    why_not = "cannot open the folder " + link;
    return false;
  }
  const std::wstring substitute = L"\\??\\" + Wide(target);
  const WORD substitute_bytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
  // The vector starts zeroed, which already supplies both terminators, the substitute offset of 0
  // and an empty print name.
  std::vector<BYTE> buffer(sizeof(MountPointBuffer) + substitute_bytes + 2 * sizeof(WCHAR));
  auto* mount_point = reinterpret_cast<MountPointBuffer*>(buffer.data());
  mount_point->tag = IO_REPARSE_TAG_MOUNT_POINT;
  mount_point->substitute_length = substitute_bytes;
  mount_point->print_offset = static_cast<WORD>(substitute_bytes + sizeof(WCHAR));
  std::memcpy(mount_point->names, substitute.c_str(), substitute_bytes);
  // The four offsets and lengths, both names and their terminators.
  mount_point->data_length = static_cast<WORD>(8 + substitute_bytes + 2 * sizeof(WCHAR));
  DWORD returned = 0;
  const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                    8 + mount_point->data_length, nullptr, 0, &returned, nullptr);
  // Read before CloseHandle, which may overwrite the last error.
  const DWORD error = GetLastError();
  CloseHandle(folder);
  if (made)
    return true;
  // Without the tag this is just an ordinary folder, and it must not stay behind where the test
  // expected a junction.
  RemoveDirectoryW(Wide(link).c_str());
  why_not = "FSCTL_SET_REPARSE_POINT failed with error " + std::to_string(error) +
            (error == ERROR_NOT_SUPPORTED ? " (Wine makes no junctions)" : "");
  return false;
}

}  // namespace

PlantedLink::PlantedLink(LinkKind kind, const std::string& target, const std::string& link)
    : link_(link) {
  made_ = kind == LinkKind::kJunction ? MakeJunction(target, link, why_not_)
                                      : MakeLink(target, link, made_on_linux_, why_not_);
}

PlantedLink::~PlantedLink() {
  if (!made_)
    return;
  if (made_on_linux_) {
    (void)RunLinuxShell("rm -f '" + LinuxPath(link_) + "'", link_ + ".rm-result");
    return;
  }
  // A link or junction to a folder is removed as a folder; neither removal follows it.
  if (!DeleteFileW(Wide(link_).c_str()))
    (void)RemoveDirectoryW(Wide(link_).c_str());
}

}  // namespace test_support
