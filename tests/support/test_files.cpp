/*
 * Builds paths, reads and writes whole files as raw bytes, and makes scratch folders and XML
 * documents for tests. Program locations are derived from the running executable by stripping one
 * path part at a time. A scratch folder is created in the constructor, and its destructor removes
 * the whole tree.
 */
#include "support/test_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace test_support {
namespace {

std::string ParentFolder(const std::string& path) {
  // Either slash counts on every platform: "a/b\c" gives "a/b".
  const size_t end = path.find_last_of("/\\");
  return end == std::string::npos ? std::string(".") : path.substr(0, end);
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
    return folder + name;
  return folder + platform::PreferredSeparator() + name;
}

std::string TestProgramsFolder() {
  return ParentFolder(platform::ExecutablePath());
}

std::string BuildFolder() {
  return ParentFolder(TestProgramsFolder());
}

std::string ProgramPath(const std::string& folder, const std::string& name) {
  return JoinPath(folder, platform::PreferredSeparator() == '\\' ? name + ".exe" : name);
}

std::string ReadWholeFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
  // file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state covers opening as well as writing, so a missing parent folder also ends in
  // this exception.
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

ScopedTempFolder::ScopedTempFolder() {
  static std::atomic<int> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        "velloro-test-" + std::to_string(stamp) + "-" + std::to_string(counter++);
    const std::string candidate = platform::TemporaryFolder() + name;
    std::error_code error;
    // Returns false without an error when the folder already exists, so a name in use leads to
    // another attempt with the next count and never to a shared folder.
    if (std::filesystem::create_directory(std::filesystem::u8path(candidate), error)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

ScopedTempFolder::~ScopedTempFolder() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::u8path(path_), error);
}

std::string ScopedTempFolder::File(const std::string& name) const {
  return JoinPath(path_, name);
}

std::string DescriptionOfSize(size_t size) {
  const std::string head = "<Velloro><UpdateVersion>2.5</UpdateVersion><!--";
  const std::string tail = "--></Velloro>";
  // The fixed parts take 47 and 13 bytes, so a size of 100 gets 40 spaces. Below 60 the unsigned
  // subtraction would wrap around to a huge count.
  return head + std::string(size - head.size() - tail.size(), ' ') + tail;
}

std::string EntityBlowUpDocument(const std::string& root) {
  std::string text = "<!DOCTYPE " + root + " [<!ENTITY e0 \"lol\">";
  // Each level names the one below ten times: e1 stands for 10 "lol"s, e2 for 100, e9 for 10^9,
  // about 3 GB from some 500 bytes of declarations.
  for (int level = 1; level <= 9; ++level) {
    text += "<!ENTITY e" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i)
      text += "&e" + std::to_string(level - 1) + ";";
    text += "\">";
  }
  return text + "]><" + root + ">&e9;</" + root + ">";
}

}  // namespace test_support
