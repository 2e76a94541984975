#pragma once

// The website and proxy credentials a user asked to remember, kept between runs by the client
// status file. The HTTP downloader offers them before it asks the user, and hands over what
// the user asks it to remember.

#include <string>

namespace transport {

class IRememberedCredentials {
 public:
  virtual ~IRememberedCredentials() = default;

  // Empty when none is remembered.
  [[nodiscard]] virtual std::string ProxyUser() const = 0;
  [[nodiscard]] virtual std::string ProxyPassword() const = 0;
  [[nodiscard]] virtual std::string WebsiteUser() const = 0;
  [[nodiscard]] virtual std::string WebsitePassword() const = 0;

  virtual void SetProxyUser(const std::string& user) = 0;
  virtual void SetProxyPassword(const std::string& password) = 0;
  virtual void SetWebsiteUser(const std::string& user) = 0;
  virtual void SetWebsitePassword(const std::string& password) = 0;
};

}  // namespace transport
