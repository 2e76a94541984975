/*
 * Asks the system first and probes the sites in order only when it reports no connection, stopping
 * at the first that answers. A configuration source on this machine turns a failed check into
 * success, but only after the probes have run and their failure has been logged.
 */
#include "transport/network_check.h"

#include <optional>

#include "log/client_log.h"
#include "log/system_error_text.h"
#include "platform/environment.h"
#include "platform/internet.h"
#include "support/text.h"

namespace transport {
namespace {

bool NamesThisMachine(const std::string& config_source) {
  const std::string lower = support::ToLowerAscii(config_source);
  for (const char* local : {"localhost/", "127.0.0.1"}) {
    const size_t at = lower.find(local);
    if (at != std::string::npos && at > 0)
      return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> ProbeSitesFromEnvironment() {
  const std::optional<std::string> value = platform::EnvironmentValue(kProbeSitesVariable);
  if (!value)
    return kDefaultProbeSites;
  std::vector<std::string> sites;
  std::string site;
  // The added ";" ends the last site as well, so "a;b, c" gives a, b and c; the empty piece
  // between "," and the space is dropped.
  for (const char c : *value + ";") {
    if (c == ';' || c == ',' || c == ' ') {
      if (!site.empty())
        sites.push_back(site);
      site.clear();
    } else {
      site += c;
    }
  }
  return sites.empty() ? kDefaultProbeSites : sites;
}

bool IsNetworkAvailable(const std::string& config_source,
                        const std::vector<std::string>& probe_sites, clientlog::ClientLog& log) {
  if (platform::IsInternetConnected())
    return true;
  bool site_answered = false;
  for (const std::string& site : probe_sites) {
    if (platform::CheckInternetConnection(site)) {
      site_answered = true;
      break;
    }
  }
  if (!site_answered)
    log.LogLine(clientlog::SystemErrorText(platform::InternetLastError()));
  return NamesThisMachine(config_source) || site_answered;
}

}  // namespace transport
