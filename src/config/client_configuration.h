#pragma once

// The configuration record a vendor embeds in every client: where the servers are, which
// program is the main application, the names shown to the user, switch names, file names and a
// few flags. It is decoded once at start-up and read-only afterwards.
//
// 3966 bytes, little-endian. Text slots hold UTF-16LE, at most (slot units - 1) code units
// followed by a zero unit and zero fill; 32-bit fields are flags (0 / non-zero) unless noted.
//
//   ServerBlock (756 bytes)
//   +--------+--------+--------+--------+----------+---------+
//   | scheme | host   | port   | user   | password | passive |
//   | 0 [16] | 32     | 544    | 560    | 624      | 752     |
//   |        | [256]  | [8]    | [32]   | [64]     | uint32  |
//   +--------+--------+--------+--------+----------+---------+   [n] = UTF-16 units
//
//   ClientConfiguration (3966 bytes)
//      0  primary_config          ServerBlock    3496  company_email           [40]
//    756  primary_files           ServerBlock    3576  reserved_2           32 bytes
//   1512  primary_separate_files  uint32         3608  check_now_switch        [24]
//   1516  backup_config           ServerBlock    3656  check_background_switch [24]
//   2272  backup_files            ServerBlock    3704  security_code_base      [24]
//   3028  backup_separate_files   uint32         3752  inbuilt_version         [24]
//   3032  backup_listed           uint32         3800  log_file                [32]
//   3036  main_executable         [50]           3864  status_file             [32]
//   3136  application_name        [50]           3928  7 x uint32: logging_enabled
//   3236  company_url             [50]                 to permission_manager_number
//   3336  company_name            [40]           3956  reserved_3           10 bytes
//   3416  reserved_1              80 bytes
//
// Every offset is even and every 32-bit field sits at a multiple of four, so packing to 2 gives
// exactly this layout while text slots stay aligned for char16_t (no unaligned pointers when a
// slot is read). The static_asserts below pin the layout down.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace config {

#pragma pack(push, 2)

// One server's settings as the record stores them.
struct ServerBlock {
  char16_t scheme[16];  // "http://", "https://", "ftp://" or "file:"
  char16_t host_path[256];
  char16_t port[8];  // decimal; empty for the scheme's default
  char16_t user[32];
  char16_t password[64];
  uint32_t passive;  // FTP passive mode
};

struct ClientConfiguration {
  ServerBlock primary_config;
  ServerBlock primary_files;
  uint32_t primary_separate_files;  // primary_files is used rather than derived
  ServerBlock backup_config;
  ServerBlock backup_files;
  uint32_t backup_separate_files;
  uint32_t backup_listed;        // 0: there are no backup servers
  char16_t main_executable[50];  // relative to the client folder
  char16_t application_name[50];
  char16_t company_url[50];
  char16_t company_name[40];
  uint8_t reserved_1[80];  // not interpreted
  char16_t company_email[40];
  uint8_t reserved_2[32];  // not interpreted
  char16_t check_now_switch[24];
  char16_t check_background_switch[24];
  char16_t security_code_base[24];  // hexadecimal; empty or zero: no security code needed
  char16_t inbuilt_version[24];
  char16_t log_file[32];     // relative to the client folder
  char16_t status_file[32];  // relative to the client folder; empty: the default name
  uint32_t logging_enabled;
  uint32_t ask_before_cancel;
  uint32_t check_frequency;         // a count of executions
  uint32_t record_offered_version;  // only the value 1 means yes
  uint32_t check_before_launch;
  uint32_t always_on_top;
  uint32_t permission_manager_number;
  uint8_t reserved_3[10];
};

#pragma pack(pop)

inline constexpr size_t kServerBlockSize = 756;
inline constexpr size_t kClientConfigurationSize = 3966;

static_assert(std::endian::native == std::endian::little, "the record is copied as it lies");
static_assert(sizeof(ServerBlock) == kServerBlockSize);
static_assert(offsetof(ServerBlock, scheme) == 0);
static_assert(offsetof(ServerBlock, host_path) == 32);
static_assert(offsetof(ServerBlock, port) == 544);
static_assert(offsetof(ServerBlock, user) == 560);
static_assert(offsetof(ServerBlock, password) == 624);
static_assert(offsetof(ServerBlock, passive) == 752);

static_assert(sizeof(ClientConfiguration) == kClientConfigurationSize);
static_assert(offsetof(ClientConfiguration, primary_config) == 0);
static_assert(offsetof(ClientConfiguration, primary_files) == 756);
static_assert(offsetof(ClientConfiguration, primary_separate_files) == 1512);
static_assert(offsetof(ClientConfiguration, backup_config) == 1516);
static_assert(offsetof(ClientConfiguration, backup_files) == 2272);
static_assert(offsetof(ClientConfiguration, backup_separate_files) == 3028);
static_assert(offsetof(ClientConfiguration, backup_listed) == 3032);
static_assert(offsetof(ClientConfiguration, main_executable) == 3036);
static_assert(offsetof(ClientConfiguration, application_name) == 3136);
static_assert(offsetof(ClientConfiguration, company_url) == 3236);
static_assert(offsetof(ClientConfiguration, company_name) == 3336);
static_assert(offsetof(ClientConfiguration, reserved_1) == 3416);
static_assert(offsetof(ClientConfiguration, company_email) == 3496);
static_assert(offsetof(ClientConfiguration, reserved_2) == 3576);
static_assert(offsetof(ClientConfiguration, check_now_switch) == 3608);
static_assert(offsetof(ClientConfiguration, check_background_switch) == 3656);
static_assert(offsetof(ClientConfiguration, security_code_base) == 3704);
static_assert(offsetof(ClientConfiguration, inbuilt_version) == 3752);
static_assert(offsetof(ClientConfiguration, log_file) == 3800);
static_assert(offsetof(ClientConfiguration, status_file) == 3864);
static_assert(offsetof(ClientConfiguration, logging_enabled) == 3928);
static_assert(offsetof(ClientConfiguration, ask_before_cancel) == 3932);
static_assert(offsetof(ClientConfiguration, check_frequency) == 3936);
static_assert(offsetof(ClientConfiguration, record_offered_version) == 3940);
static_assert(offsetof(ClientConfiguration, check_before_launch) == 3944);
static_assert(offsetof(ClientConfiguration, always_on_top) == 3948);
static_assert(offsetof(ClientConfiguration, permission_manager_number) == 3952);
static_assert(offsetof(ClientConfiguration, reserved_3) == 3956);

// A slot's text as UTF-8, up to its zero unit; a slot without one is read to its end.
[[nodiscard]] std::string SlotText(const char16_t* slot, size_t units);
template <size_t N>
[[nodiscard]] std::string SlotText(const char16_t (&slot)[N]) {
  return SlotText(slot, N);
}

// Decodes a record text (Base64, any line breaks) into a record: at most the record's size is
// taken, a shorter result leaves the rest zero, and no text gives an all-zero record.
[[nodiscard]] ClientConfiguration DecodeClientConfiguration(std::optional<std::string_view> text);

// The record carried by the running executable; all zero when it carries none.
[[nodiscard]] ClientConfiguration LoadClientConfiguration();

// Fills a record once: the first Load decodes, later calls leave the record as it is, so the
// record cannot change under its readers after start-up.
class ConfigurationLoader {
 public:
  // From the running executable.
  void Load(ClientConfiguration& record);
  // From a given text (none: the executable had no record).
  void Load(ClientConfiguration& record, std::optional<std::string_view> text);

  [[nodiscard]] bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

}  // namespace config
