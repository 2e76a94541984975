// Takes arbitrary bytes as a zip archive and extracts it through the standard file manager into
// a target folder four levels down a scratch folder. Nothing may crash, the result must be one
// Unzip can give, and nothing may appear outside the target: every level above it holds only
// the next one (and the scratch folder the archive), so a name that climbs out is seen.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "permission_manager/standard_file_management.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLevels[] = {"a", "b", "c", "target"};

struct Scratch {
  fs::path root;
  fs::path archive;
  fs::path target;
};

const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    Scratch made;
    made.root = fs::temp_directory_path() / ("zip-fuzz-" + std::to_string(getpid()));
    fs::remove_all(made.root);
    made.archive = made.root / "archive.zip";
    made.target = made.root;
    for (const char* level : kLevels)
      made.target /= level;
    fs::create_directories(made.target.parent_path());
    return made;
  }();
  return scratch;
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "zip_archive_fuzz: %s\n", what.c_str());
  std::abort();
}

// What a folder holds, by name.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// Nothing but the names expected (a target not made yet is missing).
void ExpectOnly(const fs::path& folder, const std::vector<std::string>& expected) {
  const std::vector<std::string> names = Names(folder);
  const bool only_expected = std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::find(expected.begin(), expected.end(), name) != expected.end();
  });
  if (!only_expected) {
    std::string listing;
    for (const std::string& name : names)
      listing += " '" + name + "'";
    Fail("written outside the target, in " + folder.string() + ":" + listing);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& scratch = TheScratch();
  fs::remove_all(scratch.target);
  std::ofstream(scratch.archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  PermissionManager::StandardFileManagement manager;
  const int32_t result = manager.Unzip(scratch.archive.string(), scratch.target.string());
  if (result < PermissionManager::kUnzipFailed)
    Fail("result " + std::to_string(result));

  ExpectOnly(scratch.root, {"archive.zip", kLevels[0]});
  fs::path level = scratch.root;
  for (size_t i = 0; i + 1 < std::size(kLevels); ++i) {
    level /= kLevels[i];
    ExpectOnly(level, {kLevels[i + 1]});
  }
  // Inside the target only files and folders: extraction never makes links.
  if (fs::exists(scratch.target)) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch.target)) {
      if (entry.is_symlink() || !(entry.is_regular_file() || entry.is_directory()))
        Fail("not a file or folder: " + entry.path().string());
    }
  }
  return 0;
}
