#include "service/service_folders.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/service_state_folder.h"

namespace service {
namespace {

constexpr char kVersionFile[] = "installed-version";
constexpr char kVersionFileNew[] = "installed-version.new";
constexpr uint32_t kLongestVersion = 256;

std::string Join(const std::string& folder, const std::string& name) {
  return folder + platform::PreferredSeparator() + name;
}

}  // namespace

ServiceFolders OpenServiceFolders(const std::string& root, uint32_t number, bool with_staging) {
  ServiceFolders folders;
  folders.product = Join(root, std::to_string(number));
  folders.staging = Join(folders.product, "staging");
  const std::string* const paths[] = {&root, &folders.product, &folders.staging};
  for (const std::string* path : paths) {
    if (path == &folders.staging && !with_staging)
      break;
    const platform::ServiceStateFolder made = platform::MakeServiceStateFolder(*path);
    if (!made.usable()) {
      folders.refusal = made.refusal;
      return folders;
    }
  }
  return folders;
}

std::optional<std::string> LastInstalledVersion(const ServiceFolders& folders) {
  platform::File file =
      platform::File::Open(Join(folders.product, kVersionFile), platform::kGenericRead,
                           platform::kOpenExisting, platform::kFileFlagOpenReparsePoint);
  if (!file.IsOpen())
    return std::nullopt;
  char text[kLongestVersion] = {};
  uint32_t count = 0;
  if (!file.Read(text, sizeof(text), count))
    return std::nullopt;
  return std::string(text, count);
}

bool RecordInstalledVersion(const ServiceFolders& folders, const std::string& version) {
  if (version.size() > kLongestVersion)
    return false;
  // Written beside it first: a stop while writing never leaves half a version behind.
  const std::string fresh = Join(folders.product, kVersionFileNew);
  const std::string path = Join(folders.product, kVersionFile);
  {
    platform::File file =
        platform::File::Open(fresh, platform::kGenericWrite, platform::kCreateAlways,
                             platform::kFileFlagOpenReparsePoint);
    uint32_t written = 0;
    if (!file.IsOpen() ||
        !file.Write(version.data(), static_cast<uint32_t>(version.size()), written) ||
        written != version.size()) {
      return false;
    }
  }
  (void)platform::RemoveFile(path);
  return platform::RenameFileNoReplace(fresh, path);
}

}  // namespace service
