// A library with a registration entry point that leaves a trace: one line appended to the file
// named by VELLORO_REGISTER_PROBE_FILE per call. With VELLORO_REGISTER_PROBE_THROW set it throws.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

extern "C" long DllRegisterServer() {
  if (const char* trace = std::getenv("VELLORO_REGISTER_PROBE_FILE")) {
    if (std::FILE* file = std::fopen(trace, "ab")) {
      std::fputs("registered\n", file);
      std::fclose(file);
    }
  }
  if (std::getenv("VELLORO_REGISTER_PROBE_THROW") != nullptr) {
    throw std::runtime_error("registration refused");
  }
  return 0;
}
