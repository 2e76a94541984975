/*
 * Reads two texts built into the running executable as resources, each under its own number,
 * through one shared helper.
 */
#include "platform/embedded_record.h"

#include <windows.h>

namespace platform {
namespace {

// The resource's bytes up to its first zero byte; none without the resource.
std::optional<std::string> BinaryResourceText(WORD id) {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"BINARY");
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
  // The size check comes first, so a resource without a zero byte is not read past its end; the
  // bytes A, B, 0, C give "AB".
  for (DWORD i = 0; i < size && bytes[i] != 0; ++i)
    text += bytes[i];
  return text;
}

}  // namespace

std::optional<std::string> ReadEmbeddedRecordText() {
  return BinaryResourceText(99);
}

std::optional<std::string> ReadEmbeddedKeyText() {
  return BinaryResourceText(100);
}

}  // namespace platform
