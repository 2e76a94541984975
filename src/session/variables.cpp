/*
 * Expands variables in a text in two stages. The fixed names are replaced first, by one scan per
 * name; then each pass takes the first definition left, reads its value from the registry, a plain
 * file or an XML element, and puts it in place of every identical copy. Because a pass starts
 * again on the changed text, a value that itself contains a definition is expanded by a later
 * pass. Fixed names inside such a value stay as they are, since the first stage is not repeated. A
 * failed file read or an unknown type is logged and gives empty text.
 */
#include "session/variables.h"

#include <memory>
#include <string_view>

#include "config/client_configuration.h"
#include "items/directory_tags.h"
#include "log/client_log.h"
#include "permission_manager/standard_file_management.h"
#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/system_info.h"
#include "session/xml_file.h"
#include "support/path_split.h"
#include "support/text.h"

namespace session {
namespace {

// The blank at the end is part of the match, so "%VARIABLES" is not taken for a definition.
constexpr std::string_view kDefinitionKeyword = "%VARIABLE ";
// A text that defines its values in terms of other values stops after this many rounds.
constexpr int kMaxDefinitionPasses = 26;
// One read of a plain file; the rest of the buffer holds the terminating zero.
constexpr uint32_t kFileVariableBytes = 1023;

// Scans once from left to right and goes on behind the inserted text, so a value that contains
// `from` is not expanded again and the loop ends. An empty `from` would match at every position
// and never finish.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty())
    return;
  size_t position = 0;
  while ((position = text.find(from, position)) != std::string::npos) {
    text.replace(position, from.size(), to);
    position += to.size();
  }
}

}  // namespace

// Keeps references to all its arguments, so they must outlive the replacer.
VariableReplacer::VariableReplacer(const config::ClientConfiguration& configuration,
                                   platform::SystemInfo& system_info, VersionTexts& versions,
                                   const platform::ClientPaths& paths, clientlog::ClientLog& log)
    : configuration_(configuration),
      system_info_(system_info),
      versions_(versions),
      paths_(paths),
      log_(log),
      direct_files_(0, [](const std::string&, uint32_t) { return false; }) {
  // Settled now, so that concurrent callers only ever read it.
  direct_files_.SetPipeReachable(false);
}

// The fixed names must go first: the percent sign of one inside a definition would otherwise close
// that definition early. For the user "ann", "%VARIABLE C:\%Login%.txt|FILE%" becomes "%VARIABLE
// C:\ann.txt|FILE%" before any definition is looked for.
std::string VariableReplacer::ReplaceVariables(const std::string& text) const {
  std::string result = ReplaceFixedVariables(text);
  // Identical definitions share one pass. A file whose content is its own definition would bring
  // it back each time; the limit ends that and leaves the definition in the text.
  for (int pass = 0; pass < kMaxDefinitionPasses; ++pass) {
    if (!ReplaceFirstDefinition(result))
      break;
  }
  return result;
}

// The order of the calls counts: a company name containing "%CurrentVersion%" is expanded further
// down, while a version text containing "%CompanyName%" is not.
std::string VariableReplacer::ReplaceFixedVariables(const std::string& text) const {
  std::string result = text;
  // Each value is asked for only when its variable is there: some are found on first use.
  const auto replace = [&result](std::string_view name, auto&& value) {
    if (result.find(name) != std::string::npos)
      ReplaceAll(result, name, value());
  };
  replace("%Login%", [&] { return system_info_.UserName(); });
  replace("%Platform%", [&] { return system_info_.OsName(); });
  replace("%IpAddress%", [&] { return system_info_.IpAddress(); });
  replace("%HostName%", [&] { return system_info_.HostName(); });
  replace("%ApplicationName%", [&] { return config::SlotText(configuration_.application_name); });
  replace("%CompanyName%", [&] { return config::SlotText(configuration_.company_name); });
  replace("%CompanyEmail%", [&] { return config::SlotText(configuration_.company_email); });
  replace("%CurrentVersion%", [&] { return versions_.CurrentVersion(); });
  replace("%UpdateVersion%", [&] { return versions_.RemoteVersion(); });
  return result;
}

// True means that the text was handled and another pass is worthwhile, even if the definition was
// merely removed. An unclosed definition can only be the last one, as a later one would supply the
// percent sign that closes it.
bool VariableReplacer::ReplaceFirstDefinition(std::string& text) const {
  const size_t start = text.find(kDefinitionKeyword);
  if (start == std::string::npos)
    return false;
  const size_t end = text.find('%', start + 1);
  if (end == std::string::npos)
    return false;

  // A copy, because the text it is searched for in is modified during the replacement. It is at
  // least one character longer than the keyword, which holds no second percent sign, so cutting
  // the keyword off cannot fail.
  const std::string definition = text.substr(start, end - start + 1);
  std::string definition_body = definition.substr(kDefinitionKeyword.size());
  while (!definition_body.empty() && definition_body.back() == '%')
    definition_body.pop_back();

  // Splits at the first bar: "C:\v.txt|FILE" gives the location "C:\v.txt" and the type "FILE".
  // Without a bar the definition is dropped with no log entry.
  const size_t bar = definition_body.find('|');
  if (bar == std::string::npos) {
    ReplaceAll(text, definition, "");
    return true;
  }
  const std::string location = definition_body.substr(0, bar);
  const std::string type = definition_body.substr(bar + 1);
  const std::string value = ReadDefinition(location, type);
  log_.LogPair2("Variable replacement", location, value);
  ReplaceAll(text, definition, value);
  return true;
}

std::string VariableReplacer::ReadDefinition(const std::string& location,
                                             const std::string& type) const {
  // The type matches in any case, but the registry read gets the spelling listed here.
  for (const char* registry_type : {"REG_SZ", "REG_DWORD"}) {
    if (support::EqualsIgnoreCase(type, registry_type)) {
      PermissionManager::StandardFileManagement registry;
      return registry.ReadRegistryValue(location, registry_type);
    }
  }
  if (support::EqualsIgnoreCase(type, "FILE"))
    return ReadFileVariable(location);
  log_.LogPair2("Unknown variable type", location, type);
  return {};
}

// A leading tag is translated with its brackets and loses its trailing separators, because the
// rest brings its own: if the tag stands for "C:\App\", then "<tag>\v.xml@Root/Version" becomes
// "C:\App\v.xml@Root/Version". With no closing bracket the whole location counts as the tag.
std::string VariableReplacer::ReadFileVariable(std::string location) const {
  if (location.starts_with('<')) {
    const size_t close = location.find('>');
    const size_t tag_end = close == std::string::npos ? location.size() : close + 1;
    location = support::StripTrailingSeparators(
                   items::TranslateDirTag(location.substr(0, tag_end), paths_)) +
               location.substr(tag_end);
  }
  // Text before the "@" is the XML file, text after it the element path. A location that starts
  // with "@" is read as a plain file name.
  const size_t at = location.find('@');
  if (at != std::string::npos && at > 0)
    return ReadXmlFileVariable(location.substr(0, at), location.substr(at + 1));
  return ReadPlainFileVariable(location);
}

std::string VariableReplacer::ReadXmlFileVariable(const std::string& file_path,
                                                  const std::string& element_path) const {
  // The element path is empty when the "@" is the last character of the location.
  if (file_path.empty() || element_path.empty()) {
    log_.LogPair2("\r\nXML file read errors", file_path, element_path);
    return {};
  }
  session::XmlFile file(direct_files_);
  if (!file.Load(file_path)) {
    log_.LogPair("\r\nVariable cannot be read from XML file. Error opening file", file_path);
    if (!file.LoadRefusal().empty())
      log_.LogPair("Reason", file.LoadRefusal());
    return {};
  }
  std::string value;
  if (!file.GetValue(element_path, value)) {
    log_.LogPair("\r\nVariable cannot be read from XML path", element_path);
    return {};
  }
  return value;
}

// The value is the start of the file up to the first zero byte or the size of one read, converted
// from the ANSI code page. Line breaks in it are kept.
std::string VariableReplacer::ReadPlainFileVariable(const std::string& path) const {
  PermissionManager::StandardFileManagement file;
  if (!file.OpenFile(path, platform::kGenericRead, platform::kOpenExisting,
                     platform::kFileAttributeNormal)) {
    log_.LogPair("\r\nErrors opening", path);
    return {};
  }
  char buffer[kFileVariableBytes];
  const uint32_t read = file.ReadFile(buffer, kFileVariableBytes);
  // The buffer is not zero-terminated, so the length must come from the read count; nothing read
  // gives an empty value.
  std::string_view bytes(buffer, read);
  bytes = bytes.substr(0, bytes.find('\0'));
  return platform::AnsiToUtf8(bytes);
}

}  // namespace session
