#pragma once

// The network check of the URL-based downloaders: whether a connection to the internet exists,
// and, where the system cannot tell, whether one of two well-known web sites answers.

#include <string>
#include <vector>

namespace clientlog {
class ClientLog;
}

namespace transport {

// Sites probed when the system reports no connection.
inline const std::vector<std::string> kDefaultProbeSites = {"http://www.iana.org/",
                                                            "http://www.w3.org/"};
// Replaces the probe sites: URLs separated by ";" or ",". Tests, benchmarks and demos point it
// at loopback addresses.
inline constexpr char kProbeSitesVariable[] = "VELLORO_PROBE_SITES";

// The sites named by kProbeSitesVariable when it is set and names any, else the defaults.
[[nodiscard]] std::vector<std::string> ProbeSitesFromEnvironment();

// True when the system reports a connection, or one of the probe sites answers, or the
// configuration source is on this machine ("localhost/" or "127.0.0.1" after its first
// character): a local server needs no network. When every probe fails, the system's text of
// the last error is logged as a line.
[[nodiscard]] bool IsNetworkAvailable(const std::string& config_source,
                                      const std::vector<std::string>& probe_sites,
                                      clientlog::ClientLog& log);

}  // namespace transport
