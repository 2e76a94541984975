/*
 * Reads a file of key=value lines into a map once, in Load; the other methods answer from that map
 * alone. A missing key reads as empty text, which Port turns into 0 and Folder returns unchanged.
 */
#include "support/servers/loopback_servers.h"

#include <cstdlib>
#include <fstream>

#include "support/scoped_environment.h"

namespace test_support {

std::optional<LoopbackServers> LoopbackServers::Load() {
  const char* path = std::getenv("VELLORO_TEST_SERVERS");
  if (path == nullptr || *path == '\0')
    return std::nullopt;
  std::ifstream in(path);
  if (!in)
    return std::nullopt;
  LoopbackServers servers;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    // The first '=' divides the line, so "a=b=c" gives key "a" and value "b=c". Lines without one
    // are skipped, and a repeated key keeps its last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos)
      servers.values_[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return servers;
}

std::string LoopbackServers::Text(const std::string& key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? std::string() : found->second;
}

uint16_t LoopbackServers::Port(const std::string& key) const {
  return static_cast<uint16_t>(std::strtoul(Text(key).c_str(), nullptr, 10));
}

std::string LoopbackServers::Folder(const std::string& key) const {
  std::string folder = Text(key);
  if (!IsWindows() || folder.empty())
    return folder;
  for (char& c : folder) {
    if (c == '/')
      c = '\\';
  }
  return "Z:" + folder;
}

}  // namespace test_support
