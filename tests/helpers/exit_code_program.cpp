// Test helper: exits with the code given on its command line.
//   exit_code CODE [SLEEP_MS [ARGUMENTS_FILE [ARGUMENT...]]]
// Sleeps SLEEP_MS milliseconds first, and writes each ARGUMENT followed by a NUL byte to
// ARGUMENTS_FILE, so a test can see exactly what arrived.

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2)
    return 100;
  const int code = std::stoi(argv[1]);
  if (argc >= 3)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[2])));
  if (argc >= 4) {
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    for (int i = 4; i < argc; ++i)
      out << argv[i] << '\0';
    if (!out)
      return 101;
  }
  return code;
}
