// The Linux client's version information: the same VS_VERSIONINFO block that a Windows
// executable has in its version resource, in an ELF section of its own, so that one reader
// (support/executable_version.h) finds the version of either kind of executable.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace platform {

struct VersionInfoBlock {
  uint16_t length;
  uint16_t value_length;
  uint16_t type;
  char16_t key[16];
  uint16_t padding;
  // VS_FIXEDFILEINFO
  uint32_t signature;
  uint32_t struc_version;
  uint32_t file_version_ms;
  uint32_t file_version_ls;
  uint32_t product_version_ms;
  uint32_t product_version_ls;
  uint32_t file_flags_mask;
  uint32_t file_flags;
  uint32_t file_os;
  uint32_t file_type;
  uint32_t file_subtype;
  uint32_t file_date_ms;
  uint32_t file_date_ls;
};
static_assert(sizeof(VersionInfoBlock) == 92);
static_assert(offsetof(VersionInfoBlock, signature) == 40);
// The block is stored as it lies in memory, and the format is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {
constexpr uint32_t kVersionMs = (VELLORO_VERSION_MAJOR << 16) | VELLORO_VERSION_MINOR;
constexpr uint32_t kVersionLs = (VELLORO_VERSION_PATCH << 16) | VELLORO_VERSION_BUILD;
}  // namespace

// Named in the client's link so that the linker takes it from the library.
extern "C" __attribute__((section(".velloro.version"), used))
const VersionInfoBlock velloro_version_info = {
    sizeof(VersionInfoBlock),
    52,
    0,
    u"VS_VERSION_INFO",
    0,
    0xFEEF04BD,
    0x00010000,
    kVersionMs,
    kVersionLs,
    kVersionMs,
    kVersionLs,
    0x3F,
    0,
    0,  // VOS_UNKNOWN: not a Windows file
    1,  // VFT_APP
    0,
    0,
    0,
};

}  // namespace platform
