// Test helper: writes platform::Sha256Hex of TEXT to OUTPUT_FILE, so that a test can see the
// digest a fresh process computes under the environment the test gave it.
//   sha256_of OUTPUT_FILE TEXT

#include <fstream>

#include "platform/crypto.h"

int main(int argc, char** argv) {
  if (argc != 3)
    return 100;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << platform::Sha256Hex(platform::Sha256Of(argv[2]));
  return out ? 0 : 101;
}
