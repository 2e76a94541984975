#pragma once

// Zip archives made by tests, each entry exactly as a case needs it: stored or deflated (zlib),
// any name bytes and flags, and a CRC or size that may lie about the data.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The MS-DOS date (high 16 bits) and time (low 16 bits) of a local time; seconds are even.
[[nodiscard]] uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);

enum class ZipMethod : uint16_t { kStored = 0, kDeflated = 8 };

// General purpose flag: the name is UTF-8.
inline constexpr uint16_t kZipUtf8Name = 0x0800;

struct ZipEntry {
  std::string name;  // the bytes stored; a folder's ends with "/"
  std::string data;
  ZipMethod method = ZipMethod::kStored;
  uint32_t dos_date_time = DosDateTime(2020, 6, 15, 14, 30, 20);
  uint16_t flags = 0;
  std::optional<uint32_t> crc;                // stored in place of the data's CRC
  std::optional<uint32_t> uncompressed_size;  // stored in place of the data's size
  std::optional<uint16_t> unix_mode;          // made on Unix with this mode (0100755)
};

// An entry for the file `name` ("bin/a.dll") with `data`.
[[nodiscard]] ZipEntry ZipFile(const std::string& name, const std::string& data,
                               ZipMethod method = ZipMethod::kStored);
// An entry for the folder `name` ("bin/").
[[nodiscard]] ZipEntry ZipFolder(const std::string& name);

// The archive of the entries in this order: local headers and data, the central directory and
// its end record.
[[nodiscard]] std::string ZipArchive(const std::vector<ZipEntry>& entries);

}  // namespace test_support
