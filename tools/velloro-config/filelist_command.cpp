#include "filelist_command.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "items/dos_date_time.h"
#include "items/version_rules.h"
#include "permission_manager/standard_file_management.h"
#include "platform/file_find.h"
#include "platform/paths.h"
#include "transport/file_crc.h"
#include "xml/markup.h"

namespace velloro_config {
namespace {

constexpr char kFilelistUsage[] =
    "usage: velloro-config filelist DIR [--src PREFIX] [--rule none|crc|version|date]...\n";

// The three rule flags are independent, so one File element can carry several rule attributes;
// with none set it carries no rule.
struct FilelistOptions {
  std::string folder;
  std::string source_prefix;
  bool by_crc = false;
  bool by_version = false;
  bool by_date = false;
};

// Empty on success, else the reason.
std::string ParseFilelistArguments(const std::vector<std::string>& arguments,
                                   FilelistOptions& options) {
  // A flag rather than a test for an empty folder text, so that an empty argument also counts as
  // the one folder allowed.
  bool have_folder = false;
  for (size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--src" || argument == "--rule") {
      if (at + 1 == arguments.size())
        return argument + " needs a value";
      // Stepping at here consumes the value, so the loop does not see it as an argument of its
      // own. "none" sets nothing and clears nothing: after "--rule crc --rule none" the CRC rule
      // is still on.
      const std::string& value = arguments[++at];
      if (argument == "--src") {
        options.source_prefix = value;
      } else if (value == "crc") {
        options.by_crc = true;
      } else if (value == "version") {
        options.by_version = true;
      } else if (value == "date") {
        options.by_date = true;
      } else if (value != "none") {
        return "unknown rule \"" + value + "\" (none, crc, version or date)";
      }
    } else if (argument.rfind("--", 0) == 0) {
      return "unknown option \"" + argument + "\"";
    } else if (have_folder) {
      return "more than one folder given";
    } else {
      options.folder = argument;
      have_folder = true;
    }
  }
  return have_folder ? std::string() : "no release folder given";
}

// Fills the text from its last digit backwards, four bits at a time, so leading zeros remain:
// 0x1A2B becomes "00001A2B".
std::string Hex8(uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(8, '0');
  for (int at = 7; at >= 0; --at, value >>= 4)
    text[static_cast<size_t>(at)] = kDigits[value & 0xF];
  return text;
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + xml::EscapeMarkupAttribute(value) + "\"";
}

class FilelistWriter {
 public:
  // Only references are kept: the options and both streams have to outlive the writer.
  FilelistWriter(const FilelistOptions& options, std::ostream& out, std::ostream& errors)
      : options_(options), out_(out), errors_(errors) {}

  // Writes the section; false (after a message) when a folder or file cannot be read.
  bool Write() {
    // The closing tag is written even after a failure, so the result decides whether the text may
    // be used.
    out_ << "<FileList>\n";
    const bool written = WriteFolder(options_.folder, "", 1);
    out_ << "</FileList>\n";
    return written;
  }

 private:
  // `relative` is the folder below the release folder, ending with "/" unless empty.
  bool WriteFolder(const std::string& path, const std::string& relative, int depth) {
    std::optional<std::vector<platform::FolderEntry>> entries = platform::ListFolder(path);
    if (!entries) {
      errors_ << "cannot list the folder \"" << path << "\"\n";
      return false;
    }
    // Sorted by name, so the output does not depend on the order in which the folder listing
    // returns its entries.
    std::sort(entries->begin(), entries->end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    // Folders first: the client reads a Directory's folders before its files anyway.
    for (const platform::FolderEntry& entry : *entries) {
      if (!entry.is_directory)
        continue;
      out_ << indent << "<Directory" << Attribute("Name", entry.name) << ">\n";
      // The relative path grows by one name and a "/" per level, from "" to "a/" to "a/b/",
      // whatever separator the disk path uses. A failure below returns through all levels at once
      // and ends the walk.
      if (!WriteFolder(Join(path, entry.name), relative + entry.name + "/", depth + 1))
        return false;
      out_ << indent << "</Directory>\n";
    }
    for (const platform::FolderEntry& entry : *entries) {
      if (entry.is_directory)
        continue;
      // Reading a pipe or a device would wait for data that may never come.
      if (entry.is_special) {
        errors_ << "note: \"" << Join(path, entry.name)
                << "\" is not a regular file; it is left out\n";
        continue;
      }
      if (!WriteFile(Join(path, entry.name), entry.name, relative, indent))
        return false;
    }
    return true;
  }

  bool WriteFile(const std::string& path, const std::string& name, const std::string& relative,
                 const std::string& indent) {
    // The size and the write time come from this lookup, the checksums from reading the content.
    const std::optional<platform::FoundFile> found = platform::FindFile(path);
    PermissionManager::StandardFileManagement file_manager;
    // One read for both checksums.
    const transport::FileCrc file_crc =
        transport::ComputeFileCrc(file_manager, path, transport::FileSha256::kCompute);
    const uint32_t crc = file_crc.crc;
    // Tested before anything is written for this file; the SHA256 is optional and is dereferenced
    // further down.
    if (!found || file_crc.error != 0 || !file_crc.sha256) {
      errors_ << "cannot read the file \"" << path << "\"\n";
      return false;
    }
    // The client keeps sizes as signed 32-bit numbers.
    if (found->size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      errors_ << "\"" << path << "\" is too large for a file list (2 GiB at most)\n";
      return false;
    }
    // Only a note: the File element is still written and the list still succeeds.
    if (found->size == 0)
      errors_ << "note: \"" << path << "\" is empty; clients never fetch a file of size 0\n";
    out_ << indent << "<File" << Attribute("Name", name)
         << Attribute("Size", std::to_string(found->size)) << Attribute("CRC", Hex8(crc))
         << Attribute("SHA256", platform::Sha256Hex(*file_crc.sha256));
    if (options_.by_crc)
      out_ << Attribute("ByCRC", "True");
    if (options_.by_version) {
      // A file without a version string simply gets no ByVersion attribute, whereas a date that
      // cannot be expressed also prints a note.
      const std::string version = items::GetFileVersionString(path);
      if (!version.empty())
        out_ << Attribute("ByVersion", version);
    }
    if (options_.by_date) {
      const std::optional<uint32_t> date = items::FileTimeToDosDateTime(found->last_write);
      if (date)
        out_ << Attribute("ByDate", Hex8(*date));
      else
        errors_ << "note: the time of \"" << path << "\" does not fit a ByDate value\n";
    }
    // Src is left out when there is neither a prefix nor a sub-folder, as for files at the top
    // level without --src.
    const std::string source = JoinSource(relative);
    if (!source.empty())
      out_ << Attribute("Src", source);
    out_ << "/>\n";
    return true;
  }

  static std::string Join(const std::string& folder, const std::string& name) {
    const char separator = platform::PreferredSeparator();
    // A "/" at the end is accepted beside the platform's own separator, so a folder given as
    // "release/" does not get a second one.
    if (!folder.empty() && (folder.back() == separator || folder.back() == '/'))
      return folder + name;
    return folder + separator + name;
  }

  // --src and the relative folder, as the client prefixes them to the name.
  std::string JoinSource(const std::string& relative) const {
    // Only a non-empty prefix gets a slash, otherwise the result would begin with one. With prefix
    // "files" and relative "data/" it is "files/data/"; with both empty it stays empty.
    std::string source = options_.source_prefix;
    if (!source.empty() && source.back() != '/')
      source += '/';
    return source + relative;
  }

  const FilelistOptions& options_;
  std::ostream& out_;
  std::ostream& errors_;
};

}  // namespace

int RunFilelist(const std::vector<std::string>& arguments, std::ostream& out,
                std::ostream& errors) {
  FilelistOptions options;
  const std::string error = ParseFilelistArguments(arguments, options);
  if (!error.empty()) {
    errors << "velloro-config filelist: " << error << "\n" << kFilelistUsage;
    return kExitBadInput;
  }
  const std::optional<platform::FoundFile> folder = platform::FindFile(options.folder);
  // Checked before the walk, so a missing path or a plain file counts as bad input rather than as
  // a failed listing.
  if (!folder || !folder->is_directory) {
    errors << "velloro-config filelist: \"" << options.folder << "\" is not a folder\n";
    return kExitBadInput;
  }
  // Written whole only when every file could be read, so that a failure leaves no half list.
  std::ostringstream section;
  if (!FilelistWriter(options, section, errors).Write())
    return kExitFailure;
  out << section.str();
  // The stream state is the only sign that the output could not be written.
  return out.good() ? kExitSuccess : kExitFailure;
}

}  // namespace velloro_config
