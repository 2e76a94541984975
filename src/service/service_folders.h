#pragma once

// The permission manager's own folder for one product, below a root only the service's account
// may use: the version it installed last, and the staging folder of an installation, where
// the checked copies of the downloads, the backups of the replaced files and the journal wait.
// No user can reach into it, so what the service checked stays what it installs, and a
// backup stays as private as the file it was.

#include <cstdint>
#include <optional>
#include <string>

namespace service {

struct ServiceFolders {
  std::string product;  // ROOT/N
  std::string staging;  // ROOT/N/staging
  // Why the folders cannot be had safely; empty when they can.
  std::string refusal;

  [[nodiscard]] bool usable() const { return refusal.empty(); }
};

// Makes (or checks) the folders of permission manager `number` below `root`; the staging
// folder only when `with_staging`, since an installation removes it when it is done.
[[nodiscard]] ServiceFolders OpenServiceFolders(const std::string& root, uint32_t number,
                                                bool with_staging);

// The version recorded by the last installation; none before the first.
[[nodiscard]] std::optional<std::string> LastInstalledVersion(const ServiceFolders& folders);
// Records `version` as installed; false when it could not be written.
bool RecordInstalledVersion(const ServiceFolders& folders, const std::string& version);

}  // namespace service
