#include "platform/zip_archive.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <iowin32.h>

#include "platform/win32/wide.h"

namespace platform {

unzFile OpenZipArchive(const std::string& path) {
  // The wide functions take the path as UTF-16, so any name the file system holds opens.
  zlib_filefunc64_def functions{};
  fill_win32_filefunc64W(&functions);
  const std::wstring wide = win32::ToWide(path);
  return unzOpen2_64(wide.c_str(), &functions);
}

}  // namespace platform
