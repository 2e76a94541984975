/*
 * Answers questions about the machine and its user from POSIX calls and locale variables, in the
 * form Windows callers expect. The system, user and host queries each make their own calls and
 * copy the results out before the buffers go away. The language queries share one path: a locale
 * name is cut to its tag and looked up in a table of Windows identifiers. They differ in what an
 * unknown language means: the thread's locale falls back to US English, while the list of UI
 * languages leaves it out.
 */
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
    {"en", 0x409},     {"en_GB", 0x809},  {"en_AU", 0xC09},  {"en_CA", 0x1009}, {"de", 0x407},
    {"de_AT", 0xC07},  {"de_CH", 0x807},  {"fr", 0x40C},     {"fr_BE", 0x80C},  {"fr_CA", 0xC0C},
    {"fr_CH", 0x100C}, {"es", 0xC0A},     {"es_MX", 0x80A},  {"it", 0x410},     {"nl", 0x413},
    {"nl_BE", 0x813},  {"pt", 0x816},     {"pt_BR", 0x416},  {"sv", 0x41D},     {"da", 0x406},
    {"fi", 0x40B},     {"nb", 0x414},     {"no", 0x414},     {"nn", 0x814},     {"pl", 0x415},
    {"cs", 0x405},     {"sk", 0x41B},     {"hu", 0x40E},     {"ro", 0x418},     {"ru", 0x419},
    {"uk", 0x422},     {"el", 0x408},     {"tr", 0x41F},     {"he", 0x40D},     {"ar", 0x401},
    {"ja", 0x411},     {"ko", 0x412},     {"zh", 0x804},     {"zh_CN", 0x804},  {"zh_TW", 0x404},
    {"zh_HK", 0xC04},  {"zh_SG", 0x1004}, {"zh_MO", 0x1404}, {"th", 0x41E},     {"vi", 0x42A},
};

constexpr uint32_t kEnglishUs = 0x409;

// "de_AT.UTF-8@euro" -> "de_AT".
std::string_view LanguageTag(std::string_view locale) {
  const size_t end = locale.find_first_of(".@");
  return end == std::string_view::npos ? locale : locale.substr(0, end);
}

// 0 for a language without a Windows identifier here.
uint32_t KnownLocaleId(std::string_view locale) {
  const std::string_view tag = LanguageTag(locale);
  const std::string_view language = tag.substr(0, tag.find('_'));
  uint32_t language_only = 0;
  // An exact tag ends the search, while a match on the language alone is only remembered, so the
  // order of the rows does not matter. "de_AT" gives 0xC07; "de_LU" has no row and gives the 0x407
  // of "de".
  for (const LanguageId& entry : kLanguageIds) {
    if (tag == entry.tag)
      return entry.locale_id;
    if (language == entry.tag)
      language_only = entry.locale_id;
  }
  return language_only;
}

uint32_t LocaleIdOf(std::string_view locale) {
  const uint32_t known = KnownLocaleId(locale);
  return known != 0 ? known : kEnglishUs;
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set, as the C library takes the locale of
// messages; empty when none is.
std::string_view MessagesLocale() {
  // The view returned points into the environment itself, so it must be used before anything
  // changes these variables.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0')
      return value;
  }
  return {};
}

}  // namespace

OsVersion QueryOsVersion() {
  OsVersion version;
  struct utsname names = {};
  // On failure the caller gets a default-constructed version, not an error.
  if (uname(&names) != 0)
    return version;
  version.name = std::string(names.sysname) + " " + NumericRelease(names.release);
  return version;
}

std::optional<std::string> QueryUserName() {
  const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it knows no limit, and the fixed size then applies. The strings of the
  // entry lie in this buffer, so the name is copied before it goes.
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
  // One byte is held back and stays zero, because a name cut to fit may come without its
  // terminator.
  if (gethostname(name, sizeof(name) - 1) != 0)
    return std::nullopt;
  struct addrinfo hints = {};
  hints.ai_family = AF_INET;
  struct addrinfo* results = nullptr;
  // A host name that does not resolve to an IPv4 address fails the whole query, even though the
  // name itself is known.
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr) {
    return std::nullopt;
  }
  HostFacts facts;
  facts.host_name = AnsiToUtf8(name);
  char dotted[INET_ADDRSTRLEN] = {};
  // The hints allow AF_INET only, which makes this cast valid. Just the first address is used.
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
  const std::string_view locale = MessagesLocale();
  return locale.empty() ? kEnglishUs : LocaleIdOf(locale);
}

std::vector<uint32_t> UserUiLanguages() {
  std::vector<uint32_t> languages;
  // Unknown names and the empty items of a list such as "de::fr" give 0 and are skipped. Repeats
  // are kept.
  const auto add = [&](std::string_view name) {
    const uint32_t id = KnownLocaleId(name);
    if (id != 0)
      languages.push_back(id);
  };
  const std::string_view locale = MessagesLocale();
  const bool plain_c = locale == "C" || locale == "POSIX" || locale.starts_with("C.");
  const char* list = std::getenv("LANGUAGE");
  // As in gettext, LANGUAGE has no effect under the C locale. It does count when no locale
  // variable is set, since the locale is then empty and not plain C.
  if (list != nullptr && !plain_c) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      add(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // The locale comes after the list: LANGUAGE="fr:de" with LANG="nl_BE.UTF-8" gives 0x40C, 0x407,
  // 0x813.
  if (!locale.empty() && !plain_c)
    add(locale);
  return languages;
}

}  // namespace platform
