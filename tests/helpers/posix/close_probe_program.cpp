// Test helper: a program that another process asks to close.
//   close_probe MODE READY_FILE LIFETIME_MS [ARGUMENT...]
// MODE "polite" exits with 42 on SIGTERM, "stubborn" ignores SIGTERM, "stub" exits with 0 at
// once. Without a close request the program exits with 7 after LIFETIME_MS. Once it is ready
// for close requests it writes READY_FILE: "closable -" (no show command on Linux), a line
// break, then each ARGUMENT followed by a NUL byte.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

constexpr int kPoliteExit = 42;
constexpr int kLifetimeExit = 7;

void ExitPolitely(int) {
  _exit(kPoliteExit);
}

// Written under another name and renamed, so a reader never sees a half-written file.
void WriteReady(const std::string& path, int argc, char** argv) {
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << "closable -\n";
    for (int i = 4; i < argc; ++i)
      out << argv[i] << '\0';
  }
  std::rename(partial.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4)
    return 2;
  const std::string mode = argv[1];
  if (mode == "polite") {
    signal(SIGTERM, ExitPolitely);
  } else if (mode == "stubborn") {
    signal(SIGTERM, SIG_IGN);
  } else if (mode != "stub") {
    return 2;
  }
  WriteReady(argv[2], argc, argv);
  if (mode == "stub")
    return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
  return kLifetimeExit;
}
