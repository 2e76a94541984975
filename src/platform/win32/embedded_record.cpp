#include "platform/embedded_record.h"

#include <windows.h>

namespace platform {

std::optional<std::string> ReadEmbeddedRecordText() {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(99), L"BINARY");
  if (resource == nullptr)
    return std::nullopt;
  HGLOBAL loaded = LoadResource(nullptr, resource);
  if (loaded == nullptr)
    return std::nullopt;
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  const DWORD size = SizeofResource(nullptr, resource);
  if (bytes == nullptr)
    return std::nullopt;
  std::string text;
  for (DWORD i = 0; i < size && bytes[i] != 0; ++i)
    text += bytes[i];
  return text;
}

}  // namespace platform
