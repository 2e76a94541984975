/*
 * Checks the texts the screens show: the description's own text or, where it is empty, a
 * string-table entry, with the variables replaced and the line breaks adjusted. The fixture fills
 * a record, hands it with fixed versions to a VariableReplacer, and builds the ScreenTexts under
 * test on that replacer, so "Ledger Pro" in an expected value comes from the record. The
 * StringTableTest cases use no fixture and go through the language tables and the choice of
 * language directly.
 */
#include "session/screen_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/client_paths.h"
#include "platform/platform_session.h"
#include "platform/system_info.h"
#include "platform/xml_dom.h"
#include "session/string_table.h"
#include "session/variables.h"
#include "support/text.h"

namespace session {
namespace {

// N is deduced from the array, so `sizeof slot` is the whole slot in bytes. At most N - 1 units
// are copied after the zero fill, so the slot stays terminated and a longer text is cut.
template <size_t N>
void SetSlot(char16_t (&slot)[N], const std::string& text) {
  const std::u16string units = support::Utf8ToUtf16(text);
  std::memset(slot, 0, sizeof slot);
  std::memcpy(slot, units.data(), std::min(units.size(), N - 1) * sizeof(char16_t));
}

// The two versions differ so that a result shows which one was used: %UpdateVersion% must give
// 2.0, the remote one.
class FixedVersions : public VersionTexts {
 public:
  std::string CurrentVersion() override { return "1.0"; }
  std::string RemoteVersion() const override { return "2.0"; }
};

class ScreenTextsTest : public testing::Test {
 protected:
  ScreenTextsTest() {
    // record_ has no initializer, so it is cleared here; doing this after the slots are set would
    // wipe them.
    std::memset(&record_, 0, sizeof record_);
    SetSlot(record_.application_name, "Ledger Pro");
    // The bare LF shows whether a break inside a variable's value is left alone.
    SetSlot(record_.company_name, "North\nwind");
  }
  // ASSERT_TRUE returns from the function it stands in, which a constructor does not allow. A
  // failure here skips the test body.
  void SetUp() override { ASSERT_TRUE(platform::PrepareThisThread()); }

  // Members are constructed in this order: replacer_ is given the ones above it and texts_ is
  // given replacer_, so those two must stay last. Both exist before the constructor body fills
  // record_.
  config::ClientConfiguration record_;
  PermissionManager::FileManagerFactory file_managers_{
      0, [](const std::string&, uint32_t) { return false; }};
  clientlog::ClientLog log_{file_managers_};
  platform::SystemInfo system_info_;
  FixedVersions versions_;
  const platform::ClientPaths paths_ = platform::ClientPaths::OfThisProcess();
  VariableReplacer replacer_{record_, system_info_, versions_, paths_, log_};
  ScreenTexts texts_{replacer_};
};

TEST_F(ScreenTextsTest, FallbacksLineBreaksAndVariables) {
  struct Case {
    const char* text;
    uint32_t fallback;
    const char* expected;
  };
  const Case cases[] = {
      {"", 0, ""},
      // A description text with a fallback is used with its line breaks as they are.
      {"a\nb\r\nc %ApplicationName%", kIdsWelcome, "a\nb\r\nc Ledger Pro"},
      // Without a fallback the breaks become CR LF; a lone CR stays.
      {"a\nb\r\nc\rd %UpdateVersion%", 0, "a\r\nb\r\nc\rd 2.0"},
      {"\n\n", 0, "\r\n\r\n"},
      {"\r\r\n", 0, "\r\r\n"},
      {"", kIdsApplicationName, "Ledger Pro"},
      // Breaks are made uniform before the variables go in: values keep theirs.
      {"", kIdsVisitCompany, "Visit North\nwind on-line"},
      {"", 234, ""},  // no such string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(texts_.GetText(c.text, c.fallback), c.expected);
  }
  EXPECT_EQ(texts_.GetString(kIdsRestartAutomatically), "Restart Ledger Pro automatically");
}

TEST_F(ScreenTextsTest, StringsComeInTheTablesLanguageWithTheirVariablesReplaced) {
  const ScreenTexts german(replacer_, StringTable(kLanguageGerman));
  EXPECT_EQ(german.GetString(kIdsUpdateAvailableBalloon),
            "Ein Update für Ledger Pro ist jetzt verfügbar!");
  // The 21 bytes compared are all ASCII, so the cut cannot fall inside a character.
  EXPECT_EQ(german.UpdateNotNeeded().substr(0, 21), "Sie verwenden bereits");
  // The description's own texts are not translated.
  DescriptionTexts texts;
  texts.welcome = "Welcome to %ApplicationName%";
  ScreenTexts korean(replacer_, StringTable(kLanguageKorean));
  korean.UseTexts(texts);
  EXPECT_EQ(korean.Welcome(), "Welcome to Ledger Pro");
  // This string is the bare application name in Korean too, which is why the table test below does
  // not ask it to differ from the English one.
  EXPECT_EQ(korean.GetString(kIdsApplicationName), "Ledger Pro");
}

// UseTexts is not called here. Three getters fall back to a table string, while License, Reason
// and SilentFinished have no fallback and stay empty.
TEST_F(ScreenTextsTest, GettersOfAnEmptyDescription) {
  EXPECT_EQ(texts_.Welcome(),
            "An update of Ledger Pro is now available!\r\n\r\nTo update the application to the "
            "latest version click 'Next'. You can leave the update at any time by clicking "
            "'Cancel'.");
  EXPECT_EQ(texts_.UpdateNotNeeded(),
            "You are running the latest version of the application!\r\n\r\nAn update is not "
            "needed at this time.\r\nPlease contact our support desk if you have any queries.");
  EXPECT_EQ(texts_.InstallComplete(), texts_.GetString(kIdsInstallComplete));
  EXPECT_EQ(texts_.License(), "");
  EXPECT_EQ(texts_.Reason(), "");
  EXPECT_EQ(texts_.SilentFinished(), "");
}

TEST_F(ScreenTextsTest, TextsOfTheDescriptionInUse) {
  DescriptionTexts texts;
  texts.welcome = "Hello\nthere";
  texts.license = "Terms\nof use";
  texts.reason = "Fixes <all> bugs";
  texts.update_not_needed = "Up to date";
  texts.install_complete = "Ready, %ApplicationName%";
  texts.silent_finished = "Done\nsilently";
  texts_.UseTexts(texts);
  // Welcome has a fallback string and keeps its LF; License and SilentFinished have none, so their
  // LF becomes CR LF.
  EXPECT_EQ(texts_.Welcome(), "Hello\nthere");
  EXPECT_EQ(texts_.License(), "Terms\r\nof use");
  EXPECT_EQ(texts_.Reason(), "Fixes <all> bugs");
  EXPECT_EQ(texts_.UpdateNotNeeded(), "Up to date");
  EXPECT_EQ(texts_.InstallComplete(), "Ready, Ledger Pro");
  EXPECT_EQ(texts_.SilentFinished(), "Done\r\nsilently");

  // A later description replaces every text, also with nothing.
  DescriptionTexts other;
  other.license = "Other terms";
  texts_.UseTexts(other);
  EXPECT_EQ(texts_.texts().welcome, "");
  EXPECT_EQ(texts_.Welcome(), texts_.GetString(kIdsWelcome));
  EXPECT_EQ(texts_.License(), "Other terms");
  EXPECT_EQ(texts_.Reason(), "");
}

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
size_t Count(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Gives one part more than there are separators and keeps empty ones: "a,,b" becomes "a", "" and
// "b", and an empty text gives a single empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Each translation has every identifier of the English table once, keeps its variables and
// line breaks, says something of its own, and keeps the choice list's four items.
TEST(StringTableTest, EveryLanguageTranslatesEveryStringAndKeepsItsShape) {
  const std::span<const StringEntry> english = LanguageStrings(kLanguageEnglishUs);
  // Both totals are fixed numbers, so adding a string or a language means changing them here.
  ASSERT_EQ(english.size(), 24u);
  ASSERT_EQ(CarriedLanguages().size(), 14u);
  for (const uint32_t language : CarriedLanguages()) {
    SCOPED_TRACE(language);
    const std::span<const StringEntry> table = LanguageStrings(language);
    // With equal sizes and each English identifier found exactly once below, a table has no room
    // for an extra or doubled entry, as long as the English identifiers are distinct.
    ASSERT_EQ(table.size(), english.size());
    for (const StringEntry& original : english) {
      SCOPED_TRACE(original.id);
      size_t found = 0;
      std::string_view text;
      for (const StringEntry& entry : table) {
        if (entry.id == original.id) {
          ++found;
          text = entry.text;
        }
      }
      ASSERT_EQ(found, 1u);
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(support::Utf16ToUtf8(support::Utf8ToUtf16(std::string(text))), text)
          << "whole UTF-8";
      for (const std::string_view kept : {"%ApplicationName%", "%CompanyName%", "\r\n"})
        EXPECT_EQ(Count(text, kept), Count(original.text, kept)) << kept << ": " << text;
      // The loop above counts only known variables; counting bare percent signs also catches an
      // added or misspelt one.
      EXPECT_EQ(Count(text, "%"), Count(original.text, "%")) << text;
      if (language != kLanguageEnglishUs && original.id != kIdsApplicationName) {
        EXPECT_NE(text, original.text);
      }
    }
    // The choices are one comma-separated string, so a comma inside a translated item would make a
    // fifth part.
    const std::vector<std::string> choices =
        Split(StringTable(language).Text(kIdsScheduleChoices), ',');
    ASSERT_EQ(choices.size(), 4u);
    for (const std::string& choice : choices)
      EXPECT_FALSE(choice.empty());
  }
  EXPECT_TRUE(LanguageStrings(1049).empty()) << "Russian is not carried";
  // A language without a table falls back to the English strings, although LanguageStrings gives
  // nothing for it.
  EXPECT_EQ(StringTable(1049).Text(kIdsScheduleChoices), "Daily,Weekly,Monthly,Never!");
  EXPECT_EQ(StringTable().Text(223), "");
  EXPECT_EQ(StringTable().Text(234), "");
}

// The low ten bits of a Windows language identifier name the language and the rest the region:
// 0xC07 & 0x3FF is 0x07, as for 0x407. Chinese needs the region as well, since 0x804, 0x1004 and
// 0x404 share 0x04 but only the first two are simplified. With no match the result is English.
TEST(StringTableTest, TheUsersFirstCarriedLanguageIsChosen) {
  const struct {
    std::vector<uint32_t> preferred;
    uint32_t chosen;
  } cases[] = {
      {{}, kLanguageEnglishUs},
      {{0x407}, kLanguageGerman},
      {{0xC07}, kLanguageGerman},         // German of Austria
      {{0x80A}, kLanguageSpanish},        // Spanish of Mexico
      {{0x809}, kLanguageEnglishUs},      // English of Britain
      {{0x419, 0x40C}, kLanguageFrench},  // Russian is not carried, French is
      {{0x804}, kLanguageChineseSimplified},
      {{0x1004}, kLanguageChineseSimplified},  // Singapore
      {{0x404}, kLanguageEnglishUs},           // traditional characters
      {{0x41E}, kLanguageThai},
      {{0x42A}, kLanguageVietnamese},
      {{0x411}, kLanguageEnglishUs},  // Japanese
  };
  for (const auto& c : cases) {
    // front() on an empty vector is undefined, hence the 0 for the empty list.
    EXPECT_EQ(ChooseLanguage(c.preferred), c.chosen)
        << (c.preferred.empty() ? 0 : c.preferred.front());
  }
}

}  // namespace
}  // namespace session
