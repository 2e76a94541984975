#pragma once

// Registry keys and values that an installation creates, sets or removes as its last step.

#include <string>
#include <vector>

#include "items/download_base.h"
#include "log/client_log.h"
#include "platform/system_info.h"

namespace items {

struct RegistryEntry {
  std::string key_path;  // "HKEY_LOCAL_MACHINE\Software\Vendor", hive name first
  std::string action;    // the registry action language: Create, Remove, Delete, Add ...
  std::string value_name;
};

class DownloadRegistry : public DownloadBase {
 public:
  DownloadRegistry(platform::SystemInfo& system_info, clientlog::ClientLog& log)
      : system_info_(system_info), log_(log) {}
  DownloadRegistry(const DownloadRegistry&) = delete;
  DownloadRegistry& operator=(const DownloadRegistry&) = delete;

  [[nodiscard]] const char* GetSectionName() const override { return "Registry"; }
  // `context` is the key path of the enclosing Key elements, joined with "\". Always true.
  bool ReadNode(const platform::XmlNode& element, const std::string& context) override;
  // Writing the values comes with installation; succeeds without doing anything.
  bool Apply(const std::string& context) override;

  [[nodiscard]] const std::vector<RegistryEntry>& Entries() const { return entries_; }

 private:
  platform::SystemInfo& system_info_;
  clientlog::ClientLog& log_;
  std::vector<RegistryEntry> entries_;
};

}  // namespace items
