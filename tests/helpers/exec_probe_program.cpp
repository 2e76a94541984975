// Test helper: a program that execution items start.
//   exec_probe [ARGUMENT...]
// Appends one line to the file that VELLORO_EXEC_PROBE_LOG names: "start", the file name it was
// started as and each ARGUMENT, separated by tabs. When VELLORO_EXEC_PROBE_LINGER_MS is set it
// then waits that long and appends "end" and its file name the same way.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

void Append(const char* log, const std::string& line) {
  // One write per line, so that lines of probes running side by side do not mix.
  std::ofstream out(log, std::ios::binary | std::ios::app);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

std::string FileName(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* log = std::getenv("VELLORO_EXEC_PROBE_LOG");
  if (log == nullptr || argc < 1)
    return 2;
  const std::string name = FileName(argv[0]);
  std::string line = "start\t" + name;
  for (int i = 1; i < argc; ++i)
    line += std::string("\t") + argv[i];
  Append(log, line + "\n");
  if (const char* linger = std::getenv("VELLORO_EXEC_PROBE_LINGER_MS")) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(linger)));
    Append(log, "end\t" + name + "\n");
  }
  return 0;
}
