/*
 * Gives the Windows answers to the file guards. Symbolic links and files held open without sharing
 * are real here, while the Unix notions (owner, mode, immutability, size limit, another user) get
 * fixed answers that mean failure or absence.
 */
#include "support/file_guards.h"

#include <windows.h>

#include "support/text.h"

namespace test_support {
namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  // Wine's CreateSymbolicLinkW says it succeeded and makes nothing.
  return CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), 0) != FALSE &&
         GetFileAttributesW(Wide(link).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool RunsAsRoot() {
  return false;
}

uint32_t EffectiveUser() {
  return 0;
}

// The mode and the owner are the same for every path here, so in tree snapshots they never count
// as a change.
uint32_t ModeOf(const std::string&) {
  return 0;
}

std::optional<Ownership> OwnerOf(const std::string&) {
  return std::nullopt;
}

bool SetOwner(const std::string&, uint32_t, uint32_t) {
  return false;
}

bool SetMode(const std::string&, uint32_t) {
  return false;
}

bool SetImmutable(const std::string&, bool) {
  return false;
}

bool LimitFileSize(uint64_t) {
  return false;
}

void RestoreFileSizeLimit() {}

intptr_t ListenOnLocalSocket(const std::string&) {
  return -1;
}

void CloseLocalSocket(intptr_t) {}

int RunProgramAsUser(uint32_t, uint32_t, const std::string&, const std::vector<std::string>&) {
  return -1;
}

// Share mode 0 makes other attempts to open the file fail with a sharing violation until
// ReleaseHeld closes the handle. The file must exist already; -1 means that it could not be
// opened.
intptr_t HoldWithoutSharing(const std::string& path) {
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(handle);
}

// Accepts the -1 of a failed HoldWithoutSharing, so a caller can pass its result on unchecked.
void ReleaseHeld(intptr_t handle) {
  if (handle != -1)
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

}  // namespace test_support
