// Writes a burst of registry changes, for tests that run two copies at once.
//   registry_writer KEY_PATH PREFIX COUNT DONE_FILE
// Below HKEY_CURRENT_USER\KEY_PATH, for i in [0, COUNT): creates the subkey PREFIX<i> and sets the
// DWORD value PREFIX<i> = i on KEY_PATH. Writes "ok" or "failed at <i>" to DONE_FILE when done.

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"

namespace {

bool WriteOne(const std::string& key_path, const std::string& name, uint32_t number) {
  platform::RegistryKey child = platform::RegistryKey::Create(
      platform::Hive::kCurrentUser, key_path + "\\" + name, platform::kKeyReadWrite);
  platform::RegistryKey key = platform::RegistryKey::Create(platform::Hive::kCurrentUser, key_path,
                                                            platform::kKeyReadWrite);
  return child.IsOpen() && key.IsOpen() && key.SetDword(name, number);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5)
    return 2;
  const std::string key_path = argv[1];
  const std::string prefix = argv[2];
  const int count = std::stoi(argv[3]);
  std::string result = "ok";
  for (int i = 0; i < count; ++i) {
    if (!WriteOne(key_path, prefix + std::to_string(i), static_cast<uint32_t>(i))) {
      result = "failed at " + std::to_string(i);
      break;
    }
  }
  const std::string done = argv[4];
  { std::ofstream(std::filesystem::u8path(done + ".part"), std::ios::binary) << result; }
  std::error_code error;
  std::filesystem::rename(std::filesystem::u8path(done + ".part"), std::filesystem::u8path(done),
                          error);
  return result == "ok" ? 0 : 1;
}
