#include "platform/file_version.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/win32/wide.h"

namespace platform {

std::optional<support::FixedFileVersion> QueryFileVersion(const std::string& path) {
  const std::wstring wide_path = win32::ToWide(path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide_path.c_str(), &ignored);
  if (size == 0)
    return std::nullopt;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(wide_path.c_str(), 0, size, data.data()))
    return std::nullopt;
  void* value = nullptr;
  UINT value_size = 0;
  if (!VerQueryValueW(data.data(), L"\\", &value, &value_size) || value == nullptr) {
    return std::nullopt;
  }
  // A short or unsigned value is not a VS_FIXEDFILEINFO; reading one as such would run past
  // the data, and the Linux reader refuses it too.
  VS_FIXEDFILEINFO info{};
  const auto* at = static_cast<const BYTE*>(value);
  if (value_size < sizeof(info) || at < data.data() ||
      at + sizeof(info) > data.data() + data.size()) {
    return std::nullopt;
  }
  std::memcpy(&info, value, sizeof(info));
  if (info.dwSignature != VS_FFI_SIGNATURE)
    return std::nullopt;
  return support::FixedFileVersion{info.dwFileVersionMS, info.dwFileVersionLS};
}

}  // namespace platform
