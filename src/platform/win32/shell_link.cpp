#include "platform/shell_link.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"

namespace platform {

using win32::ComPtr;

ShellLinkWriter::ShellLinkWriter() {
  // S_FALSE (already set up on this thread) counts too: every success needs its uninitialise.
  com_initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

ShellLinkWriter::~ShellLinkWriter() {
  if (com_initialised_)
    CoUninitialize();
}

ShellLinkResult ShellLinkWriter::Create(const ShellLink& link) const {
  ComPtr<IShellLinkW> shell_link;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(shell_link.Put()));
  if (FAILED(hr) || !shell_link)
    return {ShellLinkStep::kCreateObject, static_cast<uint32_t>(hr)};
  // S_FALSE, a target that does not exist (yet), is accepted: the files may come later.
  hr = shell_link->SetPath(win32::ToWide(link.target).c_str());
  if (FAILED(hr))
    return {ShellLinkStep::kSetPath, static_cast<uint32_t>(hr)};
  // A link without its description or icon still does its job.
  if (!link.description.empty())
    (void)shell_link->SetDescription(win32::ToWide(link.description).c_str());
  if (!link.icon_source.empty())
    (void)shell_link->SetIconLocation(win32::ToWide(link.icon_source).c_str(), link.icon_index);
  ComPtr<IPersistFile> file;
  hr = shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Put()));
  if (FAILED(hr) || !file)
    return {ShellLinkStep::kSave, static_cast<uint32_t>(hr)};
  hr = file->Save(win32::ToWide(link.link_path).c_str(), TRUE);
  if (FAILED(hr))
    return {ShellLinkStep::kSave, static_cast<uint32_t>(hr)};
  return {};
}

std::string ShellLinkFilePath(const std::string& link_path) {
  return link_path;
}

}  // namespace platform
