/*
 * Records the state of the paths under some roots in a map keyed by path, and compares two such
 * maps. TakeTreeSnapshot walks the roots and has StateOf read what it finds; TreeDifferences goes
 * through both maps and words what differs with Describe. The two snapshots should come from the
 * same roots, or paths found under one set alone show up as added or removed.
 */
#include "support/tree_snapshot.h"

#include <filesystem>
#include <sstream>

#include "support/test_files.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

PathState StateOf(const fs::path& path) {
  PathState state;
  std::error_code error;
  // The status is the link's own, so a link to a folder becomes 'l' and not 'd', and a dangling
  // link is still recorded.
  const fs::file_status status = fs::symlink_status(path, error);
  const std::string text = Text(path);
  state.owner = OwnerOf(text);
  state.mode = ModeOf(text);
  if (fs::is_symlink(status)) {
    state.kind = 'l';
    state.bytes = Text(fs::read_symlink(path, error));
  } else if (fs::is_directory(status)) {
    state.kind = 'd';
  } else if (fs::is_regular_file(status)) {
    state.kind = 'f';
    state.bytes = ReadWholeFile(text);
  }
  return state;
}

std::string Describe(const PathState& state) {
  std::ostringstream text;
  // The mode is printed in octal, as in 100644; std::dec then brings the owner, group and size
  // back to decimal.
  text << state.kind << " mode " << std::oct << state.mode << std::dec;
  if (state.owner)
    text << " owner " << state.owner->user << ":" << state.owner->group;
  text << " " << state.bytes.size() << " bytes";
  return text.str();
}

}  // namespace

TreeSnapshot TakeTreeSnapshot(const std::vector<std::string>& roots) {
  TreeSnapshot snapshot;
  for (const std::string& root : roots) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(fs::u8path(root), error)))
      continue;
    snapshot[root] = StateOf(fs::u8path(root));
    // By default the iterator does not descend into links to folders that it meets, so links that
    // form a loop cannot trap the walk.
    for (fs::recursive_directory_iterator entry(fs::u8path(root), error), end;
         !error && entry != end; entry.increment(error)) {
      snapshot[Text(entry->path())] = StateOf(entry->path());
    }
  }
  return snapshot;
}

std::vector<std::string> TreeDifferences(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::vector<std::string> differences;
  for (const auto& [path, state] : before) {
    // The sizes in the two descriptions can be equal although the content differs, which is why
    // "other bytes" is added separately.
    const auto now = after.find(path);
    if (now == after.end())
      differences.push_back("removed " + path);
    else if (!(now->second == state))
      differences.push_back("changed " + path + ": " + Describe(state) + " -> " +
                            Describe(now->second) +
                            (now->second.bytes != state.bytes ? ", other bytes" : ""));
  }
  for (const auto& [path, state] : after) {
    if (before.find(path) == before.end())
      differences.push_back("added " + path + ": " + Describe(state));
  }
  return differences;
}

}  // namespace test_support
