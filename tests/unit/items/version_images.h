#pragma once

// Small executables with version information, made byte by byte for the version tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace items_test {

// A VS_VERSIONINFO block holding only its VS_FIXEDFILEINFO (92 bytes).
[[nodiscard]] std::string VersionInfoBlock(uint32_t file_version_ms, uint32_t file_version_ls);

enum class PeKind { kPe32, kPe32Plus };

// Where the parts of a built PE image lie in its bytes.
struct PeLayout {
  size_t nt_headers = 0;       // "PE\0\0"
  size_t optional_header = 0;  // Magic
  size_t section_table = 0;    // the one section, ".rsrc"
  size_t resources = 0;        // resource directory of type 16 (RVA 0x1000)
  size_t name_directory = 0;
  size_t language_directory = 0;
  size_t data_entry = 0;
  size_t block = 0;  // the VS_VERSIONINFO block
};

struct PeImage {
  std::string bytes;
  PeLayout at;
};

// A loadable resource-only DLL image whose version resource (type 16, name 1, language 0x409)
// holds `block`.
[[nodiscard]] PeImage BuildPeImage(PeKind kind, const std::string& block);

// Where the parts of a built ELF file lie in its bytes.
struct ElfLayout {
  size_t block = 0;
  size_t section_headers = 0;  // null section, the version section, the section names
};

struct ElfImage {
  std::string bytes;
  ElfLayout at;
};

// An ELF64 little-endian file with `block` in a section called `section_name`.
[[nodiscard]] ElfImage BuildElfImage(const std::string& block, std::string_view section_name);

// Little-endian stores into built images.
void Put16(std::string& bytes, size_t offset, uint16_t value);
void Put32(std::string& bytes, size_t offset, uint32_t value);
void Put64(std::string& bytes, size_t offset, uint64_t value);

}  // namespace items_test
