#pragma once

// What the installed permission manager does for a client: it installs a release that its
// vendor signed, itself, and nothing else. The serving side of one connection hands the two
// requests of that (RELEASE, STAGE, INSTALL) to an object of this interface, which the service's
// process makes for each connection (the installation code sits in a layer above this one).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace PermissionManager {

// Who is at the other end of a connection, for the system's log.
struct PeerDescription {
  uint32_t process_id = 0;
  std::string user;
  std::string executable;
};

struct InstallOutcome {
  bool installed = false;
  // The installation's log entries as the client log writes them.
  std::string log_text;
};

class IReleaseRequests {
 public:
  virtual ~IReleaseRequests() = default;
  // Takes the description and its signature file for this connection when they are the
  // vendor's, for this product, not expired and not older than what was installed last.
  // Empty when taken; otherwise why not, and no release is taken any more.
  [[nodiscard]] virtual std::string TakeRelease(std::string_view description,
                                                std::string_view signature) = 0;
  // Starts copying `file_name` from `download_folder` into the service's own folder, ahead of
  // the installation, once the client has received it whole: the copy is checked at INSTALL
  // like any other, and one that is not the release's is made again there. Empty when the copy
  // was started; otherwise why not (nothing is copied, the installation copies it itself).
  [[nodiscard]] virtual std::string StageAhead(const std::string& download_folder,
                                               const std::string& file_name) = 0;
  // Installs the release taken, from the downloads the client left in `download_folder`
  // (checked again here, byte for byte). Not installed without a release taken.
  [[nodiscard]] virtual InstallOutcome Install(const std::string& download_folder) = 0;
};

}  // namespace PermissionManager
