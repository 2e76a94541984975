#pragma once

// Where the running client is and where the user's temporary files go: what every part that
// names a file beside the client, a directory tag or the download folder starts from. The
// process holds one; tests make their own for a client of their choosing.

#include <string>
#include <string_view>

namespace platform {

struct ClientPaths {
  // Of the running executable and the user's temporary folder.
  [[nodiscard]] static ClientPaths OfThisProcess();
  // Of a client at `client_path` (a full path) with the given temporary folder.
  [[nodiscard]] static ClientPaths Of(std::string_view client_path, std::string temporary_folder);

  std::string client_path;       // the executable's full path
  std::string client_folder;     // drive and folder, ending with a separator ("C:\" in a root)
  std::string client_drive;      // "C:"; empty on Linux, which has no drives
  std::string client_base_name;  // the file name without folder and extension
  std::string temporary_folder;  // ending with a separator
};

}  // namespace platform
