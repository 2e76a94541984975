// Takes a named mutex and holds it for another process to find.
//   mutex_holder NAME READY_FILE STOP_FILE RELEASED_FILE
// Writes the outcome ("created", "exists" or "failed") to READY_FILE, holds the mutex until
// STOP_FILE appears (at most a minute), releases it and then writes RELEASED_FILE.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/named_mutex.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  // Written under another name and renamed, so a reader never sees a half-written file.
  const std::filesystem::path final_path = std::filesystem::u8path(path);
  const std::filesystem::path partial = std::filesystem::u8path(path + ".part");
  { std::ofstream(partial, std::ios::binary) << text; }
  std::error_code error;
  std::filesystem::rename(partial, final_path, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5)
    return 2;
  platform::NamedMutex::Outcome outcome = platform::NamedMutex::Outcome::kFailed;
  platform::NamedMutex mutex = platform::NamedMutex::Create(argv[1], outcome);
  WriteText(argv[2], outcome == platform::NamedMutex::Outcome::kCreated         ? "created"
                     : outcome == platform::NamedMutex::Outcome::kAlreadyExists ? "exists"
                                                                                : "failed");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::error_code error;
  while (!std::filesystem::exists(std::filesystem::u8path(argv[3]), error) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  mutex.Release();
  WriteText(argv[4], "released");
  return 0;
}
