#include "archive/zip_extractor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/file_times.h"
#include "platform/paths.h"
#include "platform/zip_archive.h"
#include "support/path_split.h"
#include "support/text.h"

namespace archive {
namespace {

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagUtf8Name = 0x0800;
// More bytes than any name of kMaxPathUnits units takes in UTF-8 or a code page.
constexpr uLong kMaxNameBytes = ZipExtractor::kMaxPathUnits * 4;

bool IsValidUtf8(const std::string& text) {
  return support::Utf16ToUtf8(support::Utf8ToUtf16(text)) == text;
}

// Windows opens these as devices in every folder, with any extension ("nul.txt").
bool IsDeviceName(std::string_view segment) {
  std::string_view base = segment.substr(0, segment.find('.'));
  while (!base.empty() && base.back() == ' ')
    base.remove_suffix(1);
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (support::EqualsIgnoreCase(base, device))
      return true;
  }
  return base.size() == 4 &&
         (support::StartsWithIgnoreCase(base, "COM") ||
          support::StartsWithIgnoreCase(base, "LPT")) &&
         base[3] >= '0' && base[3] <= '9';
}

// "..", and what Windows makes of it: it drops trailing dots and spaces of a segment.
bool IsDotsAndSpaces(std::string_view segment) {
  return !segment.empty() && segment != "." &&
         segment.find_first_not_of(". ") == std::string_view::npos;
}

std::string WithoutExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t separator = path.find_last_of("\\/");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    return path;
  return path.substr(0, dot);
}

std::string Joined(const std::string& folder, const std::string& name) {
  std::string path = folder;
  if (path.empty() || !support::IsPathSeparator(path.back()))
    path += platform::PreferredSeparator();
  std::string tail = name;
  std::replace(tail.begin(), tail.end(), '\\', platform::PreferredSeparator());
  return path + tail;
}

// Where an entry's file goes in `folder`.
std::string TargetPath(const std::string& folder, const std::string& name,
                       bool ignore_folder_names) {
  return Joined(folder, ignore_folder_names ? name.substr(name.find_last_of('\\') + 1) : name);
}

}  // namespace

void ZipExtractor::ArchiveCloser::operator()(void* archive) const {
  unzClose(static_cast<unzFile>(archive));
}

ZipExtractor::~ZipExtractor() = default;

bool ZipExtractor::Open(const std::string& path) {
  Close();
  unzFile archive = platform::OpenZipArchive(path);
  if (archive == nullptr)
    return false;
  archive_.reset(archive);
  base_path_ = WithoutExtension(path);
  return true;
}

void ZipExtractor::Close() {
  // unzClose closes an entry that is still open first.
  archive_.reset();
}

uint64_t ZipExtractor::GetEntryCount() const {
  unz_global_info64 info{};
  if (!IsOpen() || unzGetGlobalInfo64(archive_.get(), &info) != UNZ_OK)
    return 0;
  return info.number_entry;
}

namespace {

ZipMove MoveResult(int result) {
  if (result == UNZ_OK)
    return ZipMove::kEntry;
  return result == UNZ_END_OF_LIST_OF_FILE ? ZipMove::kEnd : ZipMove::kDamaged;
}

}  // namespace

ZipMove ZipExtractor::GoToFirst() {
  if (!IsOpen())
    return ZipMove::kDamaged;
  // An archive without entries has no first one; minizip calls that damage.
  if (GetEntryCount() == 0)
    return ZipMove::kEnd;
  return MoveResult(unzGoToFirstFile(archive_.get()));
}

ZipMove ZipExtractor::GoToNext() {
  if (!IsOpen())
    return ZipMove::kDamaged;
  return MoveResult(unzGoToNextFile(archive_.get()));
}

std::optional<ZipEntryInfo> ZipExtractor::GetCurrentInfo() const {
  if (!IsOpen())
    return std::nullopt;
  unz_file_info64 facts{};
  if (unzGetCurrentFileInfo64(archive_.get(), &facts, nullptr, 0, nullptr, 0, nullptr, 0) !=
          UNZ_OK ||
      facts.size_filename > kMaxNameBytes) {
    return std::nullopt;
  }
  std::vector<char> raw(facts.size_filename + 1, '\0');
  if (unzGetCurrentFileInfo64(archive_.get(), &facts, raw.data(), static_cast<uLong>(raw.size()),
                              nullptr, 0, nullptr, 0) != UNZ_OK) {
    return std::nullopt;
  }
  const std::string bytes(raw.data(), facts.size_filename);
  // A NUL would cut the name short wherever it reaches the system.
  if (bytes.find('\0') != std::string::npos)
    return std::nullopt;
  ZipEntryInfo info;
  info.name = (facts.flag & kFlagUtf8Name) != 0 ? bytes : platform::AnsiToUtf8(bytes);
  if (!IsValidUtf8(info.name) || support::Utf16Length(info.name) > kMaxPathUnits)
    return std::nullopt;
  std::replace(info.name.begin(), info.name.end(), '/', '\\');
  info.is_folder = !info.name.empty() && info.name.back() == '\\';
  info.encrypted = (facts.flag & kFlagEncrypted) != 0;
  info.dos_date_time = static_cast<uint32_t>(facts.dosDate);
  info.uncompressed_size = facts.uncompressed_size;
  // The high byte of "made by" names the system whose attributes the entry carries; Unix keeps
  // the file's mode in the high half of the external attributes.
  constexpr uLong kMadeOnUnix = 3;
  info.unix_executable =
      (facts.version >> 8) == kMadeOnUnix && ((facts.external_fa >> 16) & 0111) != 0;
  return info;
}

bool ZipExtractor::ExtractAll(const std::string& folder, bool ignore_folder_names) {
  if (!IsOpen() || folder.empty() || !EnsureDirectory(folder))
    return false;
  const uint64_t count = GetEntryCount();
  if (count == 0 || !AllNamesUsable(folder, ignore_folder_names) || GoToFirst() != ZipMove::kEntry)
    return false;
  uint64_t extracted = 0;
  for (;;) {
    if (!ExtractCurrent(folder, ignore_folder_names))
      return false;
    ++extracted;
    const ZipMove next = GoToNext();
    if (next == ZipMove::kEntry)
      continue;
    // A count of 0xFFFF may stand for more (archives of old writers): minizip then reads on
    // until the directory ends, which it reports as damage.
    return next == ZipMove::kEnd || (count == 0xFFFF && extracted >= count);
  }
}

bool ZipExtractor::AllNamesUsable(const std::string& folder, bool ignore_folder_names) {
  for (ZipMove at = GoToFirst(); at == ZipMove::kEntry; at = GoToNext()) {
    const std::optional<ZipEntryInfo> info = GetCurrentInfo();
    if (!info || !IsSafeZipEntryName(info->name))
      return false;
    if (!info->is_folder &&
        support::Utf16Length(TargetPath(folder, info->name, ignore_folder_names)) > kMaxPathUnits) {
      return false;
    }
  }
  // A directory that ends early fails the extraction where it ends, after the entries before.
  return true;
}

bool ZipExtractor::ExtractCurrent(const std::string& folder, bool ignore_folder_names) {
  if (!IsOpen())
    return false;
  const std::string& target = folder.empty() ? base_path_ : folder;
  if (!EnsureDirectory(target))
    return false;
  const std::optional<ZipEntryInfo> info = GetCurrentInfo();
  if (!info || !IsSafeZipEntryName(info->name))
    return false;
  if (info->is_folder)
    return true;
  // Without a password the data cannot be read; failing here leaves no file of noise behind.
  if (info->encrypted)
    return false;
  const std::string path = TargetPath(target, info->name, ignore_folder_names);
  if (support::Utf16Length(path) > kMaxPathUnits || !EnsureParentDirectory(path))
    return false;
  return WriteCurrentData(path, *info);
}

bool ZipExtractor::WriteCurrentData(const std::string& path, const ZipEntryInfo& info) {
  // The entry is opened first: an entry whose data cannot be read leaves an existing file alone.
  if (unzOpenCurrentFile(archive_.get()) != UNZ_OK)
    return false;
  platform::File file = platform::File::Open(path, platform::kGenericWrite, platform::kCreateAlways,
                                             platform::kFileAttributeNormal);
  if (!file.IsOpen()) {
    unzCloseCurrentFile(archive_.get());
    return false;
  }
  std::array<char, kPieceSize> piece{};
  uint64_t total = 0;
  bool clean = true;
  for (;;) {
    const int count = unzReadCurrentFile(archive_.get(), piece.data(), kPieceSize);
    if (count <= 0) {
      clean = count == 0;
      break;
    }
    uint32_t written = 0;
    if (!file.Write(piece.data(), static_cast<uint32_t>(count), written) ||
        written != static_cast<uint32_t>(count)) {
      clean = false;
      break;
    }
    total += static_cast<uint32_t>(count);
  }
  file.Close();
  // minizip checks the CRC only when all the announced bytes came; data that ends early is
  // caught by the count.
  const bool checked = unzCloseCurrentFile(archive_.get()) == UNZ_OK;
  if (!clean || !checked || total != info.uncompressed_size) {
    (void)platform::RemoveFile(path);
    return false;
  }
  SetFileDate(path, info.dos_date_time);
  // A program that cannot be started would be no update of it; a mode that cannot be set leaves
  // the file as written, as downloads are.
  (void)platform::MakeProgramExecutable(path, info.unix_executable);
  return true;
}

bool ZipExtractor::EnsureDirectory(const std::string& path) {
  if (path.empty())
    return false;
  const std::string folder = support::StripTrailingSeparators(path);
  // A root ("/", "C:") is there or nothing can be made in it anyway.
  if (folder.empty() || (folder.size() == 2 && folder[1] == ':'))
    return true;
  const uint32_t attributes = platform::ReadAttributes(folder);
  if (attributes != platform::kInvalidFileAttributes)
    return (attributes & platform::kFileAttributeDirectory) != 0;
  const size_t separator = folder.find_last_of("\\/");
  if (separator == std::string::npos)
    return true;
  if (separator > 0 && !EnsureDirectory(folder.substr(0, separator)))
    return false;
  return platform::MakeDirectory(folder) != platform::MakeDirectoryResult::kFailed;
}

bool ZipExtractor::EnsureParentDirectory(const std::string& file_path) {
  const size_t separator = file_path.find_last_of("\\/");
  if (separator == std::string::npos)
    return EnsureDirectory(file_path);
  // "/name": the parent is the root itself.
  return EnsureDirectory(file_path.substr(0, separator == 0 ? 1 : separator));
}

bool ZipExtractor::SetFileDate(const std::string& path, uint32_t dos_date_time) {
  const std::optional<platform::FileTime> time = platform::LocalDosTimeToFileTime(dos_date_time);
  if (!time)
    return false;
  platform::File file = platform::File::Open(path, platform::kGenericRead | platform::kGenericWrite,
                                             platform::kOpenExisting, 0);
  // A last-access time of 0 keeps the one the file has.
  return file.IsOpen() && file.SetTimes(*time, 0, *time);
}

bool IsSafeZipEntryName(std::string_view name) {
  if (name.empty() || support::IsPathSeparator(name.front()))
    return false;
  if (name.size() >= 2 && name[1] == ':')
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos)
      end = name.size();
    const std::string_view segment = name.substr(start, end - start);
    if (IsDotsAndSpaces(segment) || IsDeviceName(segment))
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace archive
