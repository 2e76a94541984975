#pragma once

// The texts of the last update description read, and the way every text reaches the user:
// an empty text takes its string-table fallback, line breaks are made CR LF where the text may
// have come with bare LFs, and variables are replaced.

#include <cstdint>
#include <string>

#include "session/string_table.h"
#include "session/update_description.h"

namespace session {

class VariableReplacer;

class ScreenTexts {
 public:
  explicit ScreenTexts(const VariableReplacer& replacer, StringTable strings = StringTable());
  ScreenTexts(const ScreenTexts&) = delete;
  ScreenTexts& operator=(const ScreenTexts&) = delete;

  // From now on the texts of this description, in place of any earlier ones.
  void UseTexts(const DescriptionTexts& texts) { texts_ = texts; }
  // As the description gave them; empty until one is read.
  [[nodiscard]] const DescriptionTexts& texts() const { return texts_; }

  // The displayed form of `text`. A description text with a fallback keeps its line breaks; a
  // fallback string and a text without one get CR LF breaks. Empty only for an empty text
  // without a fallback (fallback 0).
  [[nodiscard]] std::string GetText(const std::string& text, uint32_t fallback) const;
  // The string-table entry, its line breaks made CR LF and its variables replaced.
  [[nodiscard]] std::string GetString(uint32_t number) const { return GetText({}, number); }

  [[nodiscard]] std::string Welcome() const { return GetText(texts_.welcome, kIdsWelcome); }
  [[nodiscard]] std::string License() const { return GetText(texts_.license, 0); }
  [[nodiscard]] std::string Reason() const { return GetText(texts_.reason, 0); }
  [[nodiscard]] std::string UpdateNotNeeded() const {
    return GetText(texts_.update_not_needed, kIdsUpdateNotNeeded);
  }
  [[nodiscard]] std::string InstallComplete() const {
    return GetText(texts_.install_complete, kIdsInstallComplete);
  }
  [[nodiscard]] std::string SilentFinished() const { return GetText(texts_.silent_finished, 0); }

 private:
  const VariableReplacer& replacer_;
  StringTable strings_;
  DescriptionTexts texts_;
};

// Every CR LF and every lone LF becomes CR LF; a lone CR stays.
[[nodiscard]] std::string UniformLineBreaks(const std::string& text);

}  // namespace session
