#include "support/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

#include "support/crc32.h"

namespace test_support {
namespace {

void Put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so numbers are little-endian: 0x04034b50 comes out as 50 4b 03 04, which starts
// with "PK".
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// Raw deflate (no zlib header), as zip entries hold it.
std::string Deflated(const std::string& data) {
  z_stream stream{};
  // The negative window bits are what makes zlib leave out its header and checksum.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // The bound leaves room for the whole result, so a single call with Z_FINISH can end the stream.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Ended before the result is checked, so that the throw leaves no zlib memory behind.
  deflateEnd(&stream);
  if (result != Z_STREAM_END)
    throw std::runtime_error("deflate did not finish");
  return out;
}

// The fields that the local header and the directory entry share, from "version needed" on.
void PutCommon(std::string& out, const ZipEntry& entry, uint32_t crc, size_t packed_size) {
  Put16(out, 20);  // version needed: 2.0
  Put16(out, entry.flags);
  Put16(out, static_cast<uint16_t>(entry.method));
  Put16(out, entry.dos_date_time & 0xFFFF);
  Put16(out, entry.dos_date_time >> 16);
  Put32(out, crc);
  Put32(out, static_cast<uint32_t>(packed_size));
  Put32(out, entry.uncompressed_size.value_or(static_cast<uint32_t>(entry.data.size())));
  Put16(out, static_cast<uint32_t>(entry.name.size()));
  Put16(out, 0);  // extra field length
}

}  // namespace

uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  // Years count from 1980 and seconds in twos, so an odd second rounds down. 2020-06-15 14:30:20
  // gives the date 40 << 9 | 6 << 5 | 15 = 0x50CF and the time 14 << 11 | 30 << 5 | 10 = 0x73CA. A
  // part beyond its range would run into its neighbour's bits.
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(month) << 5) | static_cast<uint32_t>(day);
  const uint32_t time = (static_cast<uint32_t>(hour) << 11) | (static_cast<uint32_t>(minute) << 5) |
                        static_cast<uint32_t>(second / 2);
  return (date << 16) | time;
}

ZipEntry ZipFile(const std::string& name, const std::string& data, ZipMethod method) {
  ZipEntry entry;
  entry.name = name;
  entry.data = data;
  entry.method = method;
  return entry;
}

ZipEntry ZipFolder(const std::string& name) {
  ZipEntry entry;
  entry.name = name;
  return entry;
}

std::string ZipArchive(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string directory;
  for (const ZipEntry& entry : entries) {
    const std::string packed =
        entry.method == ZipMethod::kDeflated ? Deflated(entry.data) : entry.data;
    const uint32_t crc =
        entry.crc.value_or(support::Crc32Update(0, entry.data.data(), entry.data.size()));
    const auto offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    PutCommon(out, entry, crc, packed.size());
    out += entry.name;
    out += packed;

    Put32(directory, 0x02014b50);
    // made by: MS-DOS attributes, 2.0, or Unix ones (host 3)
    Put16(directory, entry.unix_mode ? (3u << 8) | 20u : 20u);
    PutCommon(directory, entry, crc, packed.size());
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk number
    Put16(directory, 0);  // internal attributes
    const bool folder = !entry.name.empty() && entry.name.back() == '/';
    // external: the Unix mode in the high half, or the directory or archive bit
    Put32(directory, entry.unix_mode ? uint32_t{*entry.unix_mode} << 16 : folder ? 0x10u : 0x20u);
    Put32(directory, offset);
    directory += entry.name;
  }
  const auto directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // the directory's disk
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(directory.size()));
  Put32(out, directory_offset);
  Put16(out, 0);  // comment length
  return out;
}

}  // namespace test_support
