/*
 * Reads a shortcut file back through the shell's own COM object and copies out its target,
 * description and icon. ReadSavedShellLink sets up COM and creates the link object; Load fills
 * that from disk and queries it. A failure to create or load gives nullopt, while a failed single
 * query leaves just that field at its default.
 */
#include "support/saved_shell_link.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <windows.h>

#include "support/text.h"

namespace test_support {
namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  return std::wstring(wide.begin(), wide.end());
}

std::string Narrow(const wchar_t* text) {
  return support::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text));
}

std::optional<SavedShellLink> Load(IShellLinkW& link, const std::string& link_path) {
  IPersistFile* file = nullptr;
  if (FAILED(link.QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
    return std::nullopt;
  const HRESULT loaded = file->Load(Wide(link_path).c_str(), STGM_READ);
  // Released before the result is looked at, so both outcomes drop the reference.
  file->Release();
  if (FAILED(loaded))
    return std::nullopt;
  SavedShellLink saved;
  wchar_t buffer[INFOTIPSIZE] = {};
  // SLGP_RAWPATH leaves environment variables in the target unexpanded.
  if (SUCCEEDED(link.GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH)))
    saved.target = Narrow(buffer);
  buffer[0] = L'\0';
  if (SUCCEEDED(link.GetDescription(buffer, INFOTIPSIZE)))
    saved.description = Narrow(buffer);
  buffer[0] = L'\0';
  int index = 0;
  if (SUCCEEDED(link.GetIconLocation(buffer, MAX_PATH, &index))) {
    saved.icon_source = Narrow(buffer);
    saved.icon_index = index;
  }
  return saved;
}

}  // namespace

std::optional<SavedShellLink> ReadSavedShellLink(const std::string& link_path) {
  // S_FALSE, for COM already set up on this thread, counts as success too and needs its own
  // CoUninitialize; a failed call must not be balanced.
  const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  std::optional<SavedShellLink> saved;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    saved = Load(*link, link_path);
    link->Release();
  }
  if (com)
    CoUninitialize();
  return saved;
}

}  // namespace test_support
