// Temporary stand-in until the directory tags land; knows only the two tags resolved from the
// client's own path.

#include <string>

#include "items/directory_tags.h"
#include "platform/paths.h"
#include "startup/system_info.h"
#include "support/text.h"

namespace items {

// Both comparisons are exact, so a differently cased spelling goes on to ShellFolderForTag and
// gets the client folder as its fallback.
std::string TranslateDirTag(std::string_view tag) {
  if (tag == "<ApplicationDir>")
    return startup::ClientFolder();
  if (tag == "<CurrentDrive>")
    return startup::ClientDrive();
  return ShellFolderForTag(tag, startup::ClientFolder());
}

std::string ShellFolderForTag(std::string_view tag, std::string_view fallback) {
  return std::string(fallback);
}

std::string ExpandPathTag(std::string_view text) {
  const size_t open = text.find('<');
  if (open == std::string_view::npos)
    return std::string(text);
  const size_t close = text.find('>', open);
  if (close == std::string_view::npos)
    return std::string(text);
  return NormalizePath(TranslateDirTag(text.substr(open, close - open + 1)) +
                       std::string(text.substr(close + 1)));
}

std::string NormalizePath(std::string_view path) {
  const char separator = platform::PreferredSeparator();
  std::string result(path);
  // Both kinds of slash become one separator first, so that a mixed pair such as "\/" is collapsed
  // below too.
  for (char& c : result) {
    if (c == '/' || c == '\\')
      c = separator;
  }
  // Noted before the collapse, which cuts the two leading separators of a network path to one; the
  // second is put back at the end.
  const bool unc = result.size() >= 2 && result[0] == separator && result[1] == separator;
  const std::string pair(2, separator);
  // The search moves on after each erasure, so one round only about halves a run: "a////b" becomes
  // "a//b", and the second round makes it "a/b".
  for (int round = 0; round < 2; ++round) {
    for (size_t at = result.find(pair); at != std::string::npos; at = result.find(pair, at + 1))
      result.erase(at, 1);
  }
  if (unc)
    result.insert(result.begin(), separator);
  return result;
}

}  // namespace items
