#pragma once

// Extraction of zip archives. Reading the format and inflating are minizip's (over zlib); this
// class builds the paths, makes the folders and writes each file with its entry's time.
//
// Entry names are taken as UTF-8 when the entry says so (general purpose flag bit 11), else in
// the system's ANSI code page; every "/" in them becomes "\". A name that could reach outside
// the target folder (absolute, with a drive, with a ".." segment, naming a device) fails the
// extraction of the whole archive before anything is written. Paths stay within 259 UTF-16
// units.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace archive {

struct ZipEntryInfo {
  std::string name;        // UTF-8, every "/" turned into "\"
  bool is_folder = false;  // the name ends with "\"
  bool encrypted = false;
  uint32_t dos_date_time = 0;  // MS-DOS date (high 16 bits) and time (low 16 bits), local time
  uint64_t uncompressed_size = 0;
  bool unix_executable = false;  // made on Unix with an execute bit in the entry's mode
};

// Where a step through the archive's entries landed.
enum class ZipMove {
  kEntry,    // on an entry
  kEnd,      // past the last one (or the archive has none)
  kDamaged,  // the central directory cannot be read on
};

class ZipExtractor {
 public:
  // The longest entry name and the longest path built for extraction, in UTF-16 units.
  static constexpr size_t kMaxPathUnits = 259;
  // Entry data is copied through one buffer of this size; an archive is never loaded whole.
  static constexpr uint32_t kPieceSize = 20480;

  ZipExtractor() = default;
  // Closes the archive.
  ~ZipExtractor();
  ZipExtractor(const ZipExtractor&) = delete;
  ZipExtractor& operator=(const ZipExtractor&) = delete;

  // Closes what was open, then opens the archive; its base path becomes `path` without the
  // file name's extension. False when it cannot be opened or is no zip archive.
  [[nodiscard]] bool Open(const std::string& path);
  // Closes the current entry and the archive.
  void Close();
  [[nodiscard]] bool IsOpen() const { return archive_ != nullptr; }
  // The default target folder: the archive's path without its extension.
  [[nodiscard]] const std::string& BasePath() const { return base_path_; }

  // The number of entries in the central directory, folders included; 0 when it cannot be read.
  [[nodiscard]] uint64_t GetEntryCount() const;
  [[nodiscard]] ZipMove GoToFirst();
  [[nodiscard]] ZipMove GoToNext();
  // The current entry; none when it cannot be read, or its name is unusable (not valid text,
  // holding a NUL, longer than kMaxPathUnits).
  [[nodiscard]] std::optional<ZipEntryInfo> GetCurrentInfo() const;

  // Extracts every entry into `folder`, in order, stopping at the first that fails (the ones
  // before it stay). An archive with a name that could leave the folder, or that cannot be
  // used there, is refused before anything is written, so that none of it lands anywhere. False for
  // an archive without entries and for a directory that ends early.
  // With `ignore_folder_names` every file lands in `folder` itself under its last name part.
  [[nodiscard]] bool ExtractAll(const std::string& folder, bool ignore_folder_names);
  // Extracts the current entry into `folder` (the base path when empty). A folder entry
  // succeeds without writing anything: folders are made for the files inside them. A file is
  // replaced whole; when its data fails (read error, CRC or size mismatch, short write) the
  // partly written file is removed. A time that cannot be set does not fail it.
  [[nodiscard]] bool ExtractCurrent(const std::string& folder, bool ignore_folder_names);

  // Whether the folder exists afterwards: missing parents are made first; a path without any
  // separator is taken as it is.
  [[nodiscard]] static bool EnsureDirectory(const std::string& path);
  // EnsureDirectory of the part before the last separator.
  [[nodiscard]] static bool EnsureParentDirectory(const std::string& file_path);
  // Gives the file the entry time as creation and last-write time, keeping its last access.
  static bool SetFileDate(const std::string& path, uint32_t dos_date_time);

 private:
  // Whether every entry's name can be read, stays inside `folder` and makes a path there that
  // is not too long.
  bool AllNamesUsable(const std::string& folder, bool ignore_folder_names);
  // Copies the current entry's data into a new file at `path`; false and no file on failure.
  bool WriteCurrentData(const std::string& path, const ZipEntryInfo& info);

  struct ArchiveCloser {
    void operator()(void* archive) const;
  };
  std::unique_ptr<void, ArchiveCloser> archive_;
  std::string base_path_;
};

// Whether an entry name (with "\" separators) stays inside the folder it is extracted into:
// not empty, not absolute, no drive, no segment of only dots and spaces but ".", no device name
// (CON, NUL, COM1 ...), which Windows opens in any folder.
[[nodiscard]] bool IsSafeZipEntryName(std::string_view name);

}  // namespace archive
