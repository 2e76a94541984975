#pragma once

// Releases of an application as the end-to-end tests lay, publish and compare them: a folder
// is judged whole, every file below it byte for byte, never one file alone.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace e2e_test {

// Relative path (with "/") to bytes.
using Release = std::map<std::string, std::string>;

// Every file below `folder`, byte for byte.
[[nodiscard]] Release TakeRelease(const std::string& folder);
// The same files with the same bytes. A difference names the files and their sizes, since the
// bytes may be many and binary.
[[nodiscard]] testing::AssertionResult SameRelease(const Release& actual, const Release& expected);
// The release written into `folder`, its folders made as needed.
void LayRelease(const std::string& folder, const Release& release);

// One file of a published release.
struct ReleaseFile {
  std::string name;   // relative path with "/"
  std::string bytes;  // what the file list announces: their size and CRC
  // Put before the name the server keeps the file under: a folder of the server, such as a
  // fault of the odd HTTP server ("cut/").
  std::string source = {};
  std::string attributes = {};  // more attributes of its File element (" Unzip=\"True\"")
};

// The name a server keeps `name` under: every file at its top, folders joined with "_".
[[nodiscard]] std::string ServedName(const std::string& name);

// A silent release 2.0 of `files` in list order, each installed below `application_folder`.
[[nodiscard]] std::string UpdateDocument(const std::string& application_folder,
                                         const std::vector<ReleaseFile>& files);

// The release the files make once installed.
[[nodiscard]] Release Installed(const std::vector<ReleaseFile>& files);

}  // namespace e2e_test
