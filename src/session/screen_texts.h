#pragma once

// The texts of the last update description read, and the way every text reaches the user:
// an empty text takes its string-table fallback, line breaks are made CR LF where the text may
// have come with bare LFs, and variables are replaced.

#include <cstdint>
#include <string>

#include "session/string_table.h"

namespace startup {
class RunContext;
}
namespace platform {
class XmlNode;
}

namespace session {

class VariableReplacer;

class ScreenTexts {
 public:
  // Only references are kept, so the objects may still be under construction.
  ScreenTexts(const VariableReplacer& replacer, startup::RunContext& run_context,
              StringTable strings = StringTable());
  ScreenTexts(const ScreenTexts&) = delete;
  ScreenTexts& operator=(const ScreenTexts&) = delete;

  // Overwrites the six texts from the root's children of those names (empty where a child is
  // missing), then has the run context read the update and restart types from the same root.
  void ReadScreenTexts(const platform::XmlNode& root);

  // The displayed form of `text`. A description text with a fallback keeps its line breaks; a
  // fallback string and a text without one get CR LF breaks. Empty only for an empty text
  // without a fallback (fallback 0).
  [[nodiscard]] std::string GetText(const std::string& text, uint32_t fallback) const;
  // The string-table entry, its line breaks made CR LF and its variables replaced.
  [[nodiscard]] std::string GetString(uint32_t number) const { return GetText({}, number); }

  [[nodiscard]] std::string Welcome() const { return GetText(welcome, kIdsWelcome); }
  [[nodiscard]] std::string License() const { return GetText(license, 0); }
  [[nodiscard]] std::string Reason() const { return GetText(reason, 0); }
  [[nodiscard]] std::string UpdateNotNeeded() const {
    return GetText(update_not_needed, kIdsUpdateNotNeeded);
  }
  [[nodiscard]] std::string InstallComplete() const {
    return GetText(install_complete, kIdsInstallComplete);
  }
  [[nodiscard]] std::string SilentFinished() const { return GetText(silent_finished, 0); }

  // As the description gave them; empty until one is read.
  std::string welcome;
  std::string license;
  std::string reason;
  std::string update_not_needed;
  std::string install_complete;
  std::string silent_finished;

 private:
  const VariableReplacer& replacer_;
  startup::RunContext& run_context_;
  StringTable strings_;
};

// Every CR LF and every lone LF becomes CR LF; a lone CR stays.
[[nodiscard]] std::string UniformLineBreaks(const std::string& text);

}  // namespace session
