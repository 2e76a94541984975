#include "items/install_journal.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/file_system.h"
#include "support/crc32.h"

namespace items {
namespace {

constexpr std::string_view kHeader = "VelloroInstallJournal 2";
constexpr std::string_view kFirstHeader = "VelloroInstallJournal 1";
constexpr char kRenaming = 'M';
constexpr char kReplacing = 'R';
constexpr char kBackedUp = 'B';
constexpr char kAdding = 'A';
constexpr char kComplete = 'C';
constexpr char kSeal = 'S';
constexpr size_t kSealDigits = 8;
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

// The step whose backup is `backup`, latest first; none when no step has it.
JournalStep* StepWithBackup(JournalContent& content, const std::string& backup) {
  for (auto step = content.steps.rbegin(); step != content.steps.rend(); ++step) {
    if (step->backup == backup)
      return &*step;
  }
  return nullptr;
}

// False for a record that no writer of this journal makes. `first_version`: the journal's
// header says version 1.
bool Apply(std::string_view line, bool first_version, JournalContent& content) {
  if (line.empty())
    return false;
  const std::optional<std::vector<std::string>> fields = Fields(line);
  if (!fields)
    return false;
  const bool pair = fields->size() == 2 && !(*fields)[0].empty() && !(*fields)[1].empty();
  switch (line[0]) {
    case kRenaming:
      if (first_version || !pair)
        return false;
      content.steps.push_back({(*fields)[0], (*fields)[1], BackupState::kRenamed});
      return true;
    case kReplacing: {
      if (!pair)
        return false;
      // A rename that failed: the backup is made another way now.
      JournalStep* renamed = first_version ? nullptr : StepWithBackup(content, (*fields)[1]);
      if (renamed != nullptr && renamed->state == BackupState::kRenamed &&
          renamed->destination == (*fields)[0]) {
        renamed->state = BackupState::kUnderWay;
      } else {
        content.steps.push_back({(*fields)[0], (*fields)[1], BackupState::kUnderWay});
      }
      return true;
    }
    case kBackedUp: {
      JournalStep* step = nullptr;
      if (first_version && fields->empty() && !content.steps.empty())
        step = &content.steps.back();
      else if (!first_version && fields->size() == 1)
        step = StepWithBackup(content, (*fields)[0]);
      if (step == nullptr || step->backup.empty() || step->state != BackupState::kUnderWay)
        return false;
      step->state = BackupState::kWhole;
      return true;
    }
    case kAdding:
      if (fields->size() != 1 || (*fields)[0].empty())
        return false;
      content.steps.push_back({(*fields)[0], "", BackupState::kNone});
      return true;
    case kComplete:
      content.complete = fields->empty();
      return content.complete;
    default:
      return false;
  }
}

// Every whole line of `records`; false at one that is not a record.
bool ApplyAll(std::string_view records, bool first_version, JournalContent& content) {
  for (size_t start = 0; start < records.size();) {
    const size_t end = records.find('\n', start);
    if (end == std::string_view::npos)
      return true;  // cut short
    if (!Apply(records.substr(start, end - start), first_version, content))
      return false;
    start = end + 1;
  }
  return true;
}

std::string SealOf(std::string_view records) {
  char seal[16];
  std::snprintf(seal, sizeof seal, "%c\t%08X", kSeal,
                static_cast<unsigned>(support::Crc32Update(0, records.data(), records.size())));
  return seal;
}

bool IsSeal(std::string_view line) {
  return line.size() == 2 + kSealDigits && line[0] == kSeal && line[1] == '\t';
}

// The sealed writes from `start` on. Only the last write can be broken (a seal that does not
// match, or none yet): nothing it announced was done, and it is left out.
std::optional<JournalContent> ReadSealed(std::string_view text, size_t start) {
  JournalContent content;
  bool broken = false;
  size_t records = start;
  for (size_t line = start; line < text.size();) {
    const size_t end = text.find('\n', line);
    if (end == std::string_view::npos)
      break;
    const std::string_view record = text.substr(line, end - line);
    if (IsSeal(record)) {
      const std::string_view sealed = text.substr(records, line - records);
      const bool whole = SealOf(sealed) == record;
      if (whole && (broken || !ApplyAll(sealed, false, content)))
        return std::nullopt;  // a broken write that was not the last: something else wrote here
      broken = broken || !whole;
      records = end + 1;
    }
    line = end + 1;
  }
  return content;
}

}  // namespace

bool InstallJournal::Start(const std::string& path) {
  queued_.clear();
  started_ =
      file_->OpenFile(path, platform::kGenericWrite, platform::kCreateAlways,
                      platform::kFileAttributeNormal | platform::kFileFlagWriteThrough | kNoLinks);
  // The header alone: a write cut short leaves at most its start.
  const std::string header = std::string(kHeader) + "\n";
  started_ = started_ && file_->WriteFile(header.data(), static_cast<uint32_t>(header.size()));
  return started_;
}

void InstallJournal::Renaming(const std::string& destination, const std::string& backup) {
  queued_ +=
      std::string(1, kRenaming) + "\t" + Escaped(destination) + "\t" + Escaped(backup) + "\n";
}

void InstallJournal::Replacing(const std::string& destination, const std::string& backup) {
  queued_ +=
      std::string(1, kReplacing) + "\t" + Escaped(destination) + "\t" + Escaped(backup) + "\n";
}

void InstallJournal::Adding(const std::string& destination) {
  queued_ += std::string(1, kAdding) + "\t" + Escaped(destination) + "\n";
}

bool InstallJournal::Commit() {
  if (queued_.empty())
    return true;
  std::string write = std::move(queued_);
  queued_.clear();
  write += SealOf(write) + "\n";
  // One write, through to the disk before it returns.
  return file_->WriteFile(write.data(), static_cast<uint32_t>(write.size()));
}

bool InstallJournal::BackedUp(const std::string& backup) {
  queued_ += std::string(1, kBackedUp) + "\t" + Escaped(backup) + "\n";
  return Commit();
}

bool InstallJournal::Complete() {
  queued_ += std::string(1, kComplete) + "\n";
  return Commit();
}

void InstallJournal::Close() {
  file_->CloseFile();
  queued_.clear();
  started_ = false;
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

  const size_t end = text.find('\n');
  // A journal whose header was cut short tells of no change yet.
  if (end == std::string::npos && (kHeader.starts_with(text) || kFirstHeader.starts_with(text)))
    return JournalContent{};
  if (end == std::string::npos)
    return std::nullopt;
  const std::string_view header = std::string_view(text).substr(0, end);
  if (header == kHeader)
    return ReadSealed(text, end + 1);
  if (header != kFirstHeader)
    return std::nullopt;
  JournalContent content;
  if (!ApplyAll(std::string_view(text).substr(end + 1), true, content))
    return std::nullopt;
  return content;
}

}  // namespace items
