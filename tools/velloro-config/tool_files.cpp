/*
 * Reads and writes whole files as raw bytes, without line-end translation.
 */
#include "tool_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velloro_config {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file passes and gives an empty string, not none.
  if (in.bad())
    return std::nullopt;
  return bytes.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so that a failed last flush is reported too.
  out.close();
  return !out.fail();
}

}  // namespace velloro_config
