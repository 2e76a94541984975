#pragma once

// The client's own texts, by the identifiers the pages and dialogs use. The texts may hold
// variables ("%ApplicationName%") that ScreenTexts replaces; "\r\n" is a line break.
//
// Every identifier exists in each of the fourteen languages the client carries; a language the
// client does not carry falls back to English.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace session {

enum StringId : uint32_t {
  kIdsFilesTransferring = 224,     // download page, its first line
  kIdsCurrentFile = 225,           // download page, label of the file name
  kIdsRestartAutomatically = 226,  // files-ready page, check box
  kIdsNoInternetConnection = 227,
  kIdsServerUnreachable = 228,
  kIdsWelcome = 229,  // welcome page, when the description has no Welcome text
  kIdsConfirmExit = 230,
  kIdsUpdateNotNeeded = 231,
  kIdsInstallComplete = 232,  // files-ready page, when the description has none
  kIdsApplicationName = 233,  // captions and page titles
  kIdsRetrievingFiles = 235,
  kIdsDownloadSubtitle = 236,
  kIdsDownloadingFile = 237,
  kIdsLicenseTitle = 238,
  kIdsLicenseSubtitle = 239,
  kIdsReadTerms = 240,
  kIdsAcceptTerms = 241,
  kIdsDeclineTerms = 242,
  kIdsVisitCompany = 243,
  kIdsChecking = 244,
  kIdsUpdating = 245,
  kIdsScheduleIntro = 246,
  kIdsScheduleChoices = 247,  // comma-separated
  kIdsUpdateAvailableBalloon = 248,
};

// Windows language identifiers of the languages the client carries.
inline constexpr uint32_t kLanguageDanish = 1030;
inline constexpr uint32_t kLanguageGerman = 1031;
inline constexpr uint32_t kLanguageEnglishUs = 1033;
inline constexpr uint32_t kLanguageFrench = 1036;
inline constexpr uint32_t kLanguageHungarian = 1038;
inline constexpr uint32_t kLanguageItalian = 1040;
inline constexpr uint32_t kLanguageKorean = 1042;
inline constexpr uint32_t kLanguageDutch = 1043;
inline constexpr uint32_t kLanguagePolish = 1045;
inline constexpr uint32_t kLanguageThai = 1054;
inline constexpr uint32_t kLanguageTurkish = 1055;
inline constexpr uint32_t kLanguageVietnamese = 1066;
inline constexpr uint32_t kLanguageChineseSimplified = 2052;
inline constexpr uint32_t kLanguageSpanish = 3082;

struct StringEntry {
  uint32_t id;
  std::string_view text;
};

// The entries of one language the client carries (by its exact identifier); empty for others.
[[nodiscard]] std::span<const StringEntry> LanguageStrings(uint32_t language);
// The Windows language identifiers of the languages the client carries.
[[nodiscard]] std::span<const uint32_t> CarriedLanguages();

// The first of the user's languages (in order of preference) that the client carries: the same
// identifier, else one of the same primary language (the low ten bits: German of Austria
// takes German), else English.
[[nodiscard]] uint32_t ChooseLanguage(std::span<const uint32_t> preferred);

class StringTable {
 public:
  explicit StringTable(uint32_t language = kLanguageEnglishUs) : language_(language) {}

  // The text in the table's language, else in English; empty for an unknown identifier.
  [[nodiscard]] std::string Text(uint32_t id) const;
  [[nodiscard]] uint32_t language() const { return language_; }

 private:
  uint32_t language_;
};

}  // namespace session
