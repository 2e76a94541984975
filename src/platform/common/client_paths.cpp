#include "platform/client_paths.h"

#include "platform/paths.h"
#include "support/path_split.h"

namespace platform {

ClientPaths ClientPaths::OfThisProcess() {
  return Of(ExecutablePath(), TemporaryFolder());
}

ClientPaths ClientPaths::Of(std::string_view client_path, std::string temporary_folder) {
  const support::SplitPathParts parts = support::SplitPath(client_path);
  ClientPaths paths;
  paths.client_path = std::string(client_path);
  paths.client_folder = parts.drive + parts.directory;
  paths.client_drive = parts.drive;
  paths.client_base_name = parts.name;
  paths.temporary_folder = std::move(temporary_folder);
  return paths;
}

}  // namespace platform
