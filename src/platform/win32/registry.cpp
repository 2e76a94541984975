#include "platform/registry.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace platform {

struct RegistryKey::State {
  HKEY key = nullptr;
};

namespace {

HKEY RootOf(Hive hive) {
  switch (hive) {
    case Hive::kClassesRoot:
      return HKEY_CLASSES_ROOT;
    case Hive::kCurrentConfig:
      return HKEY_CURRENT_CONFIG;
    case Hive::kCurrentUser:
      return HKEY_CURRENT_USER;
    case Hive::kLocalMachine:
      return HKEY_LOCAL_MACHINE;
    case Hive::kUsers:
      return HKEY_USERS;
  }
  return HKEY_CURRENT_USER;
}

bool NamesNoKey(const std::string& path) {
  return path.find_first_not_of('\\') == std::string::npos;
}

}  // namespace

RegistryKey::~RegistryKey() {
  if (state_ != nullptr)
    RegCloseKey(state_->key);
  delete state_;
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : state_(other.state_) {
  other.state_ = nullptr;
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    if (state_ != nullptr)
      RegCloseKey(state_->key);
    delete state_;
    state_ = other.state_;
    other.state_ = nullptr;
  }
  return *this;
}

RegistryKey RegistryKey::Create(Hive hive, const std::string& path, uint32_t access) {
  HKEY key = nullptr;
  RegistryKey result;
  if (RegCreateKeyExW(RootOf(hive), win32::ToWide(path).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    result.state_ = new State{key};
  }
  return result;
}

RegistryKey RegistryKey::Open(Hive hive, const std::string& path, uint32_t access) {
  HKEY key = nullptr;
  RegistryKey result;
  if (RegOpenKeyExW(RootOf(hive), win32::ToWide(path).c_str(), 0, access, &key) == ERROR_SUCCESS) {
    result.state_ = new State{key};
  }
  return result;
}

bool RegistryKey::IsOpen() const {
  return state_ != nullptr;
}

bool RegistryKey::SetString(const std::string& name, const std::string& value) {
  if (state_ == nullptr)
    return false;
  const std::wstring wide = win32::ToWide(value);
  // The stored size counts the terminator, as readers of REG_SZ expect it.
  const DWORD bytes = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(state_->key, win32::ToWide(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wide.c_str()), bytes) == ERROR_SUCCESS;
}

bool RegistryKey::SetDword(const std::string& name, uint32_t value) {
  if (state_ == nullptr)
    return false;
  const DWORD data = value;
  return RegSetValueExW(state_->key, win32::ToWide(name).c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&data), sizeof(data)) == ERROR_SUCCESS;
}

std::optional<std::string> RegistryKey::QueryString(const std::string& name,
                                                    size_t max_units) const {
  if (state_ == nullptr || max_units == 0)
    return std::nullopt;
  std::vector<wchar_t> buffer(max_units, L'\0');
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(max_units * sizeof(wchar_t));
  if (RegQueryValueExW(state_->key, win32::ToWide(name).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    return std::nullopt;
  // Stored strings need not carry their terminator; without room for one the value is too long.
  size_t units = bytes / sizeof(wchar_t);
  size_t length = 0;
  while (length < units && buffer[length] != L'\0')
    ++length;
  if (length >= max_units)
    return std::nullopt;
  return win32::FromWide(std::wstring_view(buffer.data(), length));
}

std::optional<uint32_t> RegistryKey::QueryDword(const std::string& name) const {
  if (state_ == nullptr)
    return std::nullopt;
  DWORD type = 0;
  DWORD data = 0;
  DWORD bytes = sizeof(data);
  if (RegQueryValueExW(state_->key, win32::ToWide(name).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&data), &bytes) != ERROR_SUCCESS ||
      type != REG_DWORD || bytes != sizeof(data)) {
    return std::nullopt;
  }
  return data;
}

bool RegistryKey::DeleteValue(const std::string& name) {
  if (state_ == nullptr)
    return false;
  return RegDeleteValueW(state_->key, win32::ToWide(name).c_str()) == ERROR_SUCCESS;
}

bool DeleteKeyTree(Hive hive, const std::string& path) {
  if (NamesNoKey(path))
    return false;
  return RegDeleteTreeW(RootOf(hive), win32::ToWide(path).c_str()) == ERROR_SUCCESS;
}

}  // namespace platform
