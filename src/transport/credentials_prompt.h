#pragma once

// What the HTTP downloader asks when a web server or a proxy demands credentials that neither
// the configuration nor the status file can supply: the Credentials dialog of the user
// interface, or a scripted answer in tests.

#include <cstdint>
#include <string>

namespace transport {

// The system's numbers: the dialog's kind member.
enum class CredentialsKind : int32_t { kWebsite = 0, kProxy = 1 };

// How the dialog ended, as its modal display returns it.
enum class CredentialsDialogResult : int32_t {
  kFailed = -1,  // the dialog could not be created
  kOk = 1,
  kCancel = 2,
};

struct CredentialsAnswer {
  CredentialsDialogResult result = CredentialsDialogResult::kCancel;
  std::string user_name;
  std::string password;
  bool remember = false;  // "Remember credentials" ticked
};

class ICredentialsPrompt {
 public:
  virtual ~ICredentialsPrompt() = default;
  // Shows the dialog modally on the calling worker thread. Waiting for the wizard's main window
  // to exist (it becomes the owner) and the hidden tray form without one are the implementation's
  // business. An OK with an empty user name is passed on as it is.
  [[nodiscard]] virtual CredentialsAnswer Show(CredentialsKind kind) = 0;
};

}  // namespace transport
