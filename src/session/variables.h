#pragma once

// Variables in texts the user sees and in server host paths: fixed ones such as
// "%ApplicationName%", and definitions that say where a value is ("%VARIABLE location|type%").

#include <string>

#include "permission_manager/file_manager_factory.h"

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}
namespace platform {
class SystemInfo;
struct ClientPaths;
}  // namespace platform
namespace session {

// The installed and the offered version, as the client status keeps them.
class VersionTexts {
 public:
  virtual ~VersionTexts() = default;
  // May find the version on first use (and log how).
  [[nodiscard]] virtual std::string CurrentVersion() = 0;
  // Empty until an update description has been read.
  [[nodiscard]] virtual std::string RemoteVersion() const = 0;
};

class VariableReplacer {
 public:
  // Directory tags in definitions stand for the folders of the client at `paths`.
  VariableReplacer(const config::ClientConfiguration& configuration,
                   platform::SystemInfo& system_info, VersionTexts& versions,
                   const platform::ClientPaths& paths, clientlog::ClientLog& log);

  // The fixed variables, then up to 26 passes over the definitions. Always returns the text;
  // a value that cannot be read becomes empty and is logged.
  [[nodiscard]] std::string ReplaceVariables(const std::string& text) const;

 private:
  [[nodiscard]] std::string ReplaceFixedVariables(const std::string& text) const;
  // Replaces the first definition in `text`; false when there is none (or it is not closed).
  bool ReplaceFirstDefinition(std::string& text) const;
  [[nodiscard]] std::string ReadDefinition(const std::string& location,
                                           const std::string& type) const;
  [[nodiscard]] std::string ReadFileVariable(std::string location) const;
  [[nodiscard]] std::string ReadXmlFileVariable(const std::string& file_path,
                                                const std::string& element_path) const;
  [[nodiscard]] std::string ReadPlainFileVariable(const std::string& path) const;

  const config::ClientConfiguration& configuration_;
  platform::SystemInfo& system_info_;
  VersionTexts& versions_;
  const platform::ClientPaths& paths_;
  clientlog::ClientLog& log_;
  // Values are read with the user's own rights, never through the permission manager: a text
  // must not reach files or keys the user could not read.
  mutable PermissionManager::FileManagerFactory direct_files_;
};

}  // namespace session
