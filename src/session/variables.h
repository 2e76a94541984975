#pragma once

// Variables in texts the user sees and in server host paths: fixed ones such as
// "%ApplicationName%", and definitions that say where a value is ("%VARIABLE location|type%").

#include <string>

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}
namespace startup {
class SystemInfo;
}
namespace PermissionManager {
class FileManagerFactory;
}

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
  VariableReplacer(const config::ClientConfiguration& configuration,
                   startup::SystemInfo& system_info, VersionTexts& versions,
                   PermissionManager::FileManagerFactory& file_managers, clientlog::ClientLog& log);

  // The fixed variables, then up to 26 passes over the definitions. Always returns the text;
  // a value that cannot be read becomes empty and is logged.
  [[nodiscard]] std::string ReplaceVariables(const std::string& text) const;

 private:
  const config::ClientConfiguration& configuration_;
  startup::SystemInfo& system_info_;
  VersionTexts& versions_;
  PermissionManager::FileManagerFactory& file_managers_;
  clientlog::ClientLog& log_;
};

}  // namespace session
