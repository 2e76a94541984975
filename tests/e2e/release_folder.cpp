/*
 * Reads a folder tree into a map from relative path to bytes, writes such a map back to disk and
 * compares two maps. From a list of files it also builds the update document and the map that
 * installing them should give. Map keys use "/" on every platform; separators become native only
 * where a path goes to the file system or into the document.
 */
#include "release_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "platform/file_find.h"
#include "platform/file_system.h"
#include "support/crc32.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace e2e_test {
namespace {

using test_support::JoinPath;

// Recurses with the growing prefix, so a file two folders down gets a key like "a/b/c.dll". Empty
// folders leave no entry. A failed listing marks the test failed but ends only this call, so the
// caller goes on with a partial map.
void Take(const std::string& folder, const std::string& prefix, Release& release) {
  const std::optional<std::vector<platform::FolderEntry>> entries = platform::ListFolder(folder);
  ASSERT_TRUE(entries.has_value()) << folder;
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.is_directory)
      Take(JoinPath(folder, entry.name), prefix + entry.name + "/", release);
    else
      release[prefix + entry.name] = test_support::ReadWholeFile(JoinPath(folder, entry.name));
  }
}

// Pads to eight digits: 0x1A gives "0000001A".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string Native(std::string path) {
  if (test_support::IsWindows()) {
    for (char& c : path) {
      if (c == '/')
        c = '\\';
    }
  }
  return path;
}

}  // namespace

Release TakeRelease(const std::string& folder) {
  Release release;
  Take(folder, "", release);
  return release;
}

testing::AssertionResult SameRelease(const Release& actual, const Release& expected) {
  std::string differences;
  const auto describe = [](const Release& release, const std::string& name) {
    const auto found = release.find(name);
    return found == release.end() ? std::string("missing")
                                  : std::to_string(found->second.size()) + " bytes";
  };
  // The union of both key sets, so files missing on either side are visited too; the bytes held
  // here are not compared.
  Release names = actual;
  names.insert(expected.begin(), expected.end());
  for (const auto& [name, bytes] : names) {
    const auto have = actual.find(name);
    const auto want = expected.find(name);
    if (have == actual.end() || want == expected.end() || have->second != want->second) {
      differences += "\n  " + name + ": " + describe(actual, name) + ", expected " +
                     describe(expected, name) +
                     (have != actual.end() && want != expected.end() ? " of other bytes" : "");
    }
  }
  if (differences.empty())
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the folder differs:" << differences;
}

void LayRelease(const std::string& folder, const Release& release) {
  (void)platform::MakeDirectory(folder);
  for (const auto& [name, bytes] : release) {
    // Makes the parents outermost first: for "a/b/c.dll" it makes "a", then "a/b".
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      (void)platform::MakeDirectory(JoinPath(folder, Native(name.substr(0, slash))));
    }
    test_support::WriteWholeFile(JoinPath(folder, Native(name)), bytes);
  }
}

std::string ServedName(const std::string& name) {
  std::string served = name;
  for (char& c : served) {
    if (c == '/')
      c = '_';
  }
  return served;
}

// Text goes in unescaped, so names, folders and attributes must already be valid XML. Each file
// gets its own Directory element, even when folders repeat, which keeps the list order.
std::string UpdateDocument(const std::string& application_folder,
                           const std::vector<ReleaseFile>& files) {
  std::string list;
  for (const ReleaseFile& file : files) {
    const size_t slash = file.name.rfind('/');
    const std::string folder =
        slash == std::string::npos
            ? application_folder
            : JoinPath(application_folder, Native(file.name.substr(0, slash)));
    // Replacing "/" keeps the length, so cutting off the leaf leaves the flattened folders:
    // "sub/new.dll" with source "cut/" gives Src "cut/sub_" and Name "new.dll".
    const std::string served = ServedName(file.name);
    const std::string leaf = slash == std::string::npos ? file.name : file.name.substr(slash + 1);
    // The source is everything of the served name before the file's own name.
    list += "<Directory Name=\"" + folder + "\"><File Name=\"" + leaf + "\" Src=\"" + file.source +
            served.substr(0, served.size() - leaf.size()) + "\" Size=\"" +
            std::to_string(file.bytes.size()) + "\" CRC=\"" +
            Hex(support::Crc32Update(0, file.bytes.data(), file.bytes.size())) + "\"" +
            file.attributes + "/></Directory>";
  }
  return "<Velloro><UpdateVersion>2.0</UpdateVersion><UpdateType>Silent</UpdateType><FileList>" +
         list + "</FileList></Velloro>";
}

// When a name is listed twice, the later bytes win.
Release Installed(const std::vector<ReleaseFile>& files) {
  Release release;
  for (const ReleaseFile& file : files)
    release[file.name] = file.bytes;
  return release;
}

}  // namespace e2e_test
