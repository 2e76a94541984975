/*
 * Holds the English texts and finds a text by language and identifier. ChooseLanguage reduces the
 * user's preferences to one carried language; a StringTable built with it then looks in that
 * language's table and, entry by entry, falls back to English. Variables in the texts are returned
 * unreplaced.
 */
#include "session/string_table.h"

#include "session/string_table_languages.h"

namespace session {
namespace {

// The last resort of every lookup: an identifier absent from this table and from the chosen
// language gives an empty text. Entries are found by identifier, so their order is free.
constexpr StringEntry kEnglish[] = {
    {kIdsFilesTransferring, "Files are getting transferred. Please wait..."},
    {kIdsCurrentFile, "Current file:"},
    {kIdsRestartAutomatically, "Restart %ApplicationName% automatically"},
    {kIdsNoInternetConnection,
     "No internet connection exists!\r\n\r\nYou must be connected to the internet to be able to "
     "check for updates."},
    {kIdsServerUnreachable, "The update server could not be reached.\r\nPlease try again later."},
    {kIdsWelcome,
     "An update of %ApplicationName% is now available!\r\n\r\nTo update the application to the "
     "latest version click 'Next'. You can leave the update at any time by clicking 'Cancel'."},
    {kIdsConfirmExit,
     "It is highly recommended that you allow the update to continue. Are you sure you want to "
     "exit?"},
    {kIdsUpdateNotNeeded,
     "You are running the latest version of the application!\r\n\r\nAn update is not needed at "
     "this time.\r\nPlease contact our support desk if you have any queries."},
    {kIdsInstallComplete,
     "All update files are now on your system.\r\n\r\nThe final step of the update requires you "
     "to terminate the main application. Close the main application and click 'Finish' to "
     "continue."},
    {kIdsApplicationName, "%ApplicationName%"},
    {kIdsRetrievingFiles, "Retrieving files"},
    {kIdsDownloadSubtitle, "Downloading and processing update files."},
    {kIdsDownloadingFile, "Downloading file"},
    {kIdsLicenseTitle, "License Agreement"},
    {kIdsLicenseSubtitle, "Read the terms of usage before proceeding with the update."},
    {kIdsReadTerms, "You must read the Terms and Conditions before continuing:"},
    {kIdsAcceptTerms, "YES, I accept the terms and conditions of this license agreement!"},
    {kIdsDeclineTerms, "NO - I do not agree with the terms of this license agreement."},
    {kIdsVisitCompany, "Visit %CompanyName% on-line"},
    {kIdsChecking,
     "Checking for updates...\r\n\r\nPlease wait while we contact the update server. This should "
     "only take a few seconds."},
    {kIdsUpdating, "Please wait...\r\nUpdating application files..."},
    {kIdsScheduleIntro,
     "Automatic update checks for this application can be done periodically. Set the schedule "
     "frequency for application update checks:"},
    {kIdsScheduleChoices, "Daily,Weekly,Monthly,Never!"},
    {kIdsUpdateAvailableBalloon, "An update of %ApplicationName% is now available!"},
};

// Returns a pointer into the given table, or null when the identifier is absent; with duplicates
// the first entry wins.
const StringEntry* Find(std::span<const StringEntry> entries, uint32_t id) {
  for (const StringEntry& entry : entries) {
    if (entry.id == id)
      return &entry;
  }
  return nullptr;
}

// Keep this in step with the switch in LanguageStrings: a language listed only here could be
// chosen, but all its texts would come out in English. No two entries share a primary language, so
// their order does not affect the choice.
constexpr uint32_t kCarried[] = {
    kLanguageDanish,
    kLanguageGerman,
    kLanguageEnglishUs,
    kLanguageFrench,
    kLanguageHungarian,
    kLanguageItalian,
    kLanguageKorean,
    kLanguageDutch,
    kLanguagePolish,
    kLanguageThai,
    kLanguageTurkish,
    kLanguageVietnamese,
    kLanguageChineseSimplified,
    kLanguageSpanish,
};

// German of Austria, 3079 (0xC07), and German, 1031 (0x407), both give 7.
constexpr uint32_t PrimaryLanguage(uint32_t language) {
  return language & 0x3FF;
}

// Chinese of Taiwan, Hong Kong and Macao is written in the traditional characters, which the
// simplified table does not have: those users get English, as for any other language.
constexpr bool TraditionalChinese(uint32_t language) {
  constexpr uint32_t kChinese = 0x04;
  // The three exceptions are the identifiers that may take the simplified table: neutral Chinese,
  // China and Singapore. Taiwan, 0x404, has the same primary language but is none of them, so the
  // result is true.
  return PrimaryLanguage(language) == kChinese && language != 0x04 && language != 0x804 &&
         language != 0x1004;
}

}  // namespace

// Matches exact identifiers only: 3079 gives an empty span, not the German table. Mapping related
// languages is left to ChooseLanguage, which should run first.
std::span<const StringEntry> LanguageStrings(uint32_t language) {
  switch (language) {
    case kLanguageDanish:
      return DanishStrings();
    case kLanguageGerman:
      return GermanStrings();
    case kLanguageEnglishUs:
      return kEnglish;
    case kLanguageFrench:
      return FrenchStrings();
    case kLanguageHungarian:
      return HungarianStrings();
    case kLanguageItalian:
      return ItalianStrings();
    case kLanguageKorean:
      return KoreanStrings();
    case kLanguageDutch:
      return DutchStrings();
    case kLanguagePolish:
      return PolishStrings();
    case kLanguageThai:
      return ThaiStrings();
    case kLanguageTurkish:
      return TurkishStrings();
    case kLanguageVietnamese:
      return VietnameseStrings();
    case kLanguageChineseSimplified:
      return ChineseSimplifiedStrings();
    case kLanguageSpanish:
      return SpanishStrings();
    default:
      return {};
  }
}

std::span<const uint32_t> CarriedLanguages() {
  return kCarried;
}

// Each preference is tried exactly and then by primary language before the next one is looked at,
// so a related match for an earlier preference beats an exact match for a later one: {3079, 1036}
// gives German, not French. An empty list gives English.
uint32_t ChooseLanguage(std::span<const uint32_t> preferred) {
  for (const uint32_t language : preferred) {
    for (const uint32_t carried : kCarried) {
      if (carried == language)
        return carried;
    }
    for (const uint32_t carried : kCarried) {
      // Traditional Chinese is only passed over, and later preferences still count: {1028, 1036}
      // gives French, while {1028} alone ends in English.
      if (PrimaryLanguage(carried) == PrimaryLanguage(language) && !TraditionalChinese(language))
        return carried;
    }
  }
  return kLanguageEnglishUs;
}

std::string StringTable::Text(uint32_t id) const {
  const StringEntry* entry = Find(LanguageStrings(language_), id);
  // The fallback works per text, so a table lacking one entry still shows its others in its own
  // language. It also covers a table built with a language that is not carried.
  if (entry == nullptr)
    entry = Find(kEnglish, id);
  return entry == nullptr ? std::string() : std::string(entry->text);
}

}  // namespace session
