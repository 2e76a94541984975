#pragma once

// The Credentials dialog: asks for the user name and password a web server or a proxy demands,
// with a box to remember them. Shown from the worker thread that met the challenge, over the
// wizard's window; without one (a background check before any window) it starts hidden
// behind a tray icon with a balloon, and gives up by itself when nobody opens it within 20
// seconds.

#include <cstdint>
#include <string>

#include "transport/credentials_prompt.h"
#include "ui/wizard_parts.h"
#include "view/window_host.h"

namespace ui {

inline constexpr uint32_t kIdtCredentials = 345;
inline constexpr uint32_t kCredentialsTimeoutMs = 20000;

class Credentials final : public window_model::IDialogHandler {
 public:
  Credentials(const WizardParts& parts, transport::CredentialsKind kind)
      : parts_(parts), kind_(kind) {}

  // Runs the dialog modally over `owner` (0: none): 1 after OK, 2 after a cancel, -1 when it
  // could not be shown.
  int32_t Run(window_model::WindowId owner);

  void OnInitDialog(window_model::WindowId dialog) override;
  void OnCommand(int32_t control) override;
  void OnTimer(uint32_t timer_id) override;
  bool OnSysCommand(uint32_t command) override;

  [[nodiscard]] const std::string& user_name() const { return user_name_; }
  [[nodiscard]] const std::string& password() const { return password_; }
  [[nodiscard]] int32_t remember() const { return remember_; }
  [[nodiscard]] int32_t started_hidden() const { return started_hidden_; }

 private:
  // The tray's Open: shows the dialog, restores it or brings it to the front.
  void Open();

  const WizardParts& parts_;
  transport::CredentialsKind kind_;
  window_model::WindowId owner_ = 0;
  window_model::WindowId dialog_ = 0;
  std::string user_name_;
  std::string password_;
  int32_t remember_ = 0;
  int32_t started_hidden_ = 0;
};

// What the HTTP downloader asks: the dialog over the wizard's window once it exists (waiting
// for it two seconds at most), else hidden behind the tray.
class CredentialsPrompt final : public transport::ICredentialsPrompt {
 public:
  explicit CredentialsPrompt(const WizardParts& parts) : parts_(parts) {}

  [[nodiscard]] transport::CredentialsAnswer Show(transport::CredentialsKind kind) override;

 private:
  const WizardParts& parts_;
};

}  // namespace ui
