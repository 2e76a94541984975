#include "platform/system_facts.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace platform {
namespace {

// The release up to the first character that is neither a digit nor a dot: "6.1.0-18-amd64"
// becomes "6.1.0".
std::string NumericRelease(std::string_view release) {
  size_t end = 0;
  while (end < release.size() &&
         ((release[end] >= '0' && release[end] <= '9') || release[end] == '.')) {
    ++end;
  }
  return std::string(release.substr(0, end));
}

struct LanguageId {
  const char* tag;  // "de" or "de_AT"; the longer tag wins
  uint32_t locale_id;
};

constexpr LanguageId kLanguageIds[] = {
    {"en", 0x409},     {"en_GB", 0x809}, {"en_AU", 0xC09}, {"en_CA", 0x1009}, {"de", 0x407},
    {"de_AT", 0xC07},  {"de_CH", 0x807}, {"fr", 0x40C},    {"fr_BE", 0x80C},  {"fr_CA", 0xC0C},
    {"fr_CH", 0x100C}, {"es", 0xC0A},    {"es_MX", 0x80A}, {"it", 0x410},     {"nl", 0x413},
    {"nl_BE", 0x813},  {"pt", 0x816},    {"pt_BR", 0x416}, {"sv", 0x41D},     {"da", 0x406},
    {"fi", 0x40B},     {"nb", 0x414},    {"no", 0x414},    {"nn", 0x814},     {"pl", 0x415},
    {"cs", 0x405},     {"sk", 0x41B},    {"hu", 0x40E},    {"ro", 0x418},     {"ru", 0x419},
    {"uk", 0x422},     {"el", 0x408},    {"tr", 0x41F},    {"he", 0x40D},     {"ar", 0x401},
    {"ja", 0x411},     {"ko", 0x412},    {"zh", 0x804},    {"zh_CN", 0x804},  {"zh_TW", 0x404},
    {"zh_HK", 0xC04},
};

constexpr uint32_t kEnglishUs = 0x409;

// "de_AT.UTF-8@euro" -> "de_AT".
std::string_view LanguageTag(std::string_view locale) {
  const size_t end = locale.find_first_of(".@");
  return end == std::string_view::npos ? locale : locale.substr(0, end);
}

uint32_t LocaleIdOf(std::string_view locale) {
  const std::string_view tag = LanguageTag(locale);
  const std::string_view language = tag.substr(0, tag.find('_'));
  uint32_t language_only = 0;
  for (const LanguageId& entry : kLanguageIds) {
    if (tag == entry.tag)
      return entry.locale_id;
    if (language == entry.tag)
      language_only = entry.locale_id;
  }
  return language_only != 0 ? language_only : kEnglishUs;
}

}  // namespace

OsVersion QueryOsVersion() {
  OsVersion version;
  struct utsname names = {};
  if (uname(&names) != 0)
    return version;
  version.name = std::string(names.sysname) + " " + NumericRelease(names.release);
  return version;
}

std::optional<std::string> QueryUserName() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
  struct passwd entry = {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_name == nullptr || *found->pw_name == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_name);
}

std::optional<HostFacts> QueryHostFacts() {
  char name[255] = {};
  if (gethostname(name, sizeof(name) - 1) != 0)
    return std::nullopt;
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  struct addrinfo* results = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr) {
    return std::nullopt;
  }
  HostFacts facts;
  facts.host_name = AnsiToUtf8(name);
  char dotted[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(results->ai_addr);
  if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof(dotted)) != nullptr) {
    facts.ipv4_address = dotted;
  }
  freeaddrinfo(results);
  return facts;
}

uint32_t ProfileLanguage() {
  return 0;
}

uint32_t ThreadLocaleId() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0')
      return LocaleIdOf(value);
  }
  return kEnglishUs;
}

}  // namespace platform
