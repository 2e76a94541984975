/*
 * Keeps a line-based record of an installation's changes, so that a later run can undo one that
 * stopped part-way. Start writes the header, Replacing or Adding announces a change, BackedUp
 * confirms the backup of the latest replacement, and Complete marks the end. ReadJournal checks
 * the header and feeds each finished line to Apply, which rebuilds the steps in the order they
 * were written. The caller must wait for a record to succeed before making the change it covers.
 */
#include "items/install_journal.h"

#include <algorithm>
#include <string_view>

#include "platform/file_system.h"

namespace items {
namespace {

// ReadJournal compares the whole first line with this text, so changing it makes journals already
// on disk unreadable.
constexpr std::string_view kHeader = "VelloroInstallJournal 1";
// The kind is the first character of a record; Fields starts reading right after it.
constexpr char kReplacing = 'R';
constexpr char kBackedUp = 'B';
constexpr char kAdding = 'A';
constexpr char kComplete = 'C';
// The journal is the client's own: a link in its place is never followed.
constexpr uint32_t kNoLinks = platform::kFileFlagOpenReparsePoint;
constexpr uint32_t kReadPiece = 64 * 1024;

// Escaping keeps tabs and line ends out of the fields, where they would read as separators. A tab
// becomes "%09", and "%" itself becomes "%25" so that the text can be restored exactly.
std::string Escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      escaped += '%';
      escaped += kHex[static_cast<unsigned char>(c) >> 4];
      escaped += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  // Upper case only, as Escaped writes it.
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      plain += text[i];
      continue;
    }
    // Two digits must follow the "%": "%25" passes with i = 0 and size 3, while "%2" is refused.
    if (i + 2 >= text.size())
      return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    plain += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return plain;
}

// The tab-separated fields after a record's kind.
std::optional<std::vector<std::string>> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t start = 1;
  // At the top of each pass `start` is at the tab before a field. A lone "B" has no tab and yields
  // no fields; "A" and a tab yield one empty field, which Apply refuses.
  while (start < line.size()) {
    if (line[start] != '\t')
      return std::nullopt;
    const size_t end = std::min(line.find('\t', start + 1), line.size());
    std::optional<std::string> field = Unescaped(line.substr(start + 1, end - start - 1));
    if (!field)
      return std::nullopt;
    fields.push_back(std::move(*field));
    start = end;
  }
  return fields;
}

// False for a record that no writer of this journal makes.
bool Apply(std::string_view line, JournalContent& content) {
  if (line.empty())
    return false;
  const std::optional<std::vector<std::string>> fields = Fields(line);
  if (!fields)
    return false;
  switch (line[0]) {
    case kReplacing:
      // An empty backup path is refused because in a step it means an added file, which undoing
      // would delete instead of restoring.
      if (fields->size() != 2 || (*fields)[0].empty() || (*fields)[1].empty())
        return false;
      content.steps.push_back({(*fields)[0], (*fields)[1], false});
      return true;
    case kBackedUp:
      // The record names no file: it belongs to the step just before it, which must be a
      // replacement.
      if (!fields->empty() || content.steps.empty() || content.steps.back().backup.empty())
        return false;
      content.steps.back().backed_up = true;
      return true;
    case kAdding:
      if (fields->size() != 1 || (*fields)[0].empty())
        return false;
      content.steps.push_back({(*fields)[0], "", false});
      return true;
    case kComplete:
      content.complete = fields->empty();
      return content.complete;
    default:
      return false;
  }
}

}  // namespace

bool InstallJournal::Start(const std::string& path) {
  // An older journal at this path is emptied. Write-through sends each record to the disk rather
  // than leaving it in the system's cache, so that the record is there before the change it
  // announces.
  started_ = file_->OpenFile(
                 path, platform::kGenericWrite, platform::kCreateAlways,
                 platform::kFileAttributeNormal | platform::kFileFlagWriteThrough | kNoLinks) &&
             Write(std::string(kHeader) + "\n");
  return started_;
}

bool InstallJournal::Replacing(const std::string& destination, const std::string& backup) {
  return Write(std::string(1, kReplacing) + "\t" + Escaped(destination) + "\t" + Escaped(backup) +
               "\n");
}

// Written once the backup is whole and before the new file is placed. Without it, a destination
// that exists is taken to be the client's copy; with it, the undo compares the destination with
// the backup.
bool InstallJournal::BackedUp() {
  return Write(std::string(1, kBackedUp) + "\n");
}

bool InstallJournal::Adding(const std::string& destination) {
  return Write(std::string(1, kAdding) + "\t" + Escaped(destination) + "\n");
}

// After this record RepairInstallation removes the download folder and puts nothing back.
bool InstallJournal::Complete() {
  return Write(std::string(1, kComplete) + "\n");
}

// Comes before the journal or its folder is deleted, so that this object no longer holds the file
// open.
void InstallJournal::Close() {
  file_->CloseFile();
  started_ = false;
}

bool InstallJournal::Write(const std::string& record) {
  // One write a record, so that a record is cut short only by the machine stopping.
  return file_->WriteFile(record.data(), static_cast<uint32_t>(record.size()));
}

std::optional<JournalContent> ReadJournal(PermissionManager::IClientFileManager& files,
                                          const std::string& path) {
  if (!files.OpenFile(path, platform::kGenericRead, platform::kOpenExisting, kNoLinks))
    return std::nullopt;
  std::string text;
  std::string piece(kReadPiece, '\0');
  while (const uint32_t count = files.ReadFile(piece.data(), kReadPiece))
    text.append(piece.data(), count);
  files.CloseFile();

  JournalContent content;
  size_t start = text.find('\n');
  // A journal whose first record was cut short tells of no change yet.
  if (start == std::string::npos && kHeader.starts_with(text))
    return content;
  if (start == std::string::npos || std::string_view(text).substr(0, start) != kHeader)
    return std::nullopt;
  for (++start; start < text.size();) {
    // An unfinished last line is dropped, because the work waiting for that record had not begun.
    // After the header, a whole "R" line and a cut "A" line, one step remains.
    const size_t end = text.find('\n', start);
    if (end == std::string::npos)
      break;  // cut short
    // A finished line that makes no sense rejects the whole journal, so nothing is undone from a
    // partly understood list.
    if (!Apply(std::string_view(text).substr(start, end - start), content))
      return std::nullopt;
    start = end + 1;
  }
  return content;
}

}  // namespace items
