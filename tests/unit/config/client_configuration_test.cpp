#include "config/client_configuration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/record_fields.h"
#include "config/record_text.h"
#include "platform/embedded_record.h"
#include "platform/paths.h"
#include "support/base64.h"

namespace {

using config::ClientConfiguration;

// Compares the whole memory of the record, so a stray byte shows in whichever field it lies.
bool IsAllZero(const ClientConfiguration& record) {
  const ClientConfiguration zero{};
  return std::memcmp(&record, &zero, sizeof(record)) == 0;
}

// A record with every byte set, so that a lost or shifted byte shows.
ClientConfiguration PatternRecord() {
  ClientConfiguration record;
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  // 7 and 256 share no factor, so the values 1, 8, 15 and on repeat only after 256 bytes, and a
  // shift by fewer changes what is read.
  for (size_t i = 0; i < sizeof(record); ++i)
    bytes[i] = static_cast<unsigned char>(i * 7 + 1);
  return record;
}

std::string RecordBytes(const ClientConfiguration& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement is not itself searched again.
  // `from` must not be empty, or the loop would not end.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(RecordText, LinesOf76CharactersEachEndedByCrLf) {
  const std::string text = config::EncodeRecordText(PatternRecord());
  // 3966 bytes are 5288 Base64 characters: 69 full lines and one of 44.
  ASSERT_EQ(text.size(), 5288u + 70 * 2);
  size_t line_start = 0;
  int lines = 0;
  while (line_start < text.size()) {
    const size_t end = text.find("\r\n", line_start);
    // Ends the test at a missing break, since the next line start is worked out from `end`.
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(end - line_start, lines < 69 ? 76u : 44u) << "line " << lines;
    line_start = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, 70);
  EXPECT_EQ(text.find('\0'), std::string::npos);
}

TEST(DecodeClientConfiguration, AnyLineBreaksGiveTheSameRecord) {
  const ClientConfiguration original = PatternRecord();
  const std::string crlf = config::EncodeRecordText(original);
  // The last variant is a single line of 5288 characters.
  for (const std::string& text :
       {crlf, ReplaceAll(crlf, "\r\n", "\n"), ReplaceAll(crlf, "\r\n", "")}) {
    EXPECT_EQ(RecordBytes(config::DecodeClientConfiguration(text)), RecordBytes(original));
  }
}

TEST(DecodeClientConfiguration, TakesAtMostTheRecordAndZeroFillsAShortOne) {
  const std::string full = RecordBytes(PatternRecord());

  // The text decodes to 3966 + 14 bytes, of which the last 14 must be dropped.
  const ClientConfiguration longer =
      config::DecodeClientConfiguration(support::EncodeBase64(full + "trailing bytes"));
  EXPECT_EQ(RecordBytes(longer), full);

  const ClientConfiguration shorter =
      config::DecodeClientConfiguration(support::EncodeBase64(full.substr(0, 1000)));
  const std::string bytes = RecordBytes(shorter);
  EXPECT_EQ(bytes.substr(0, 1000), full.substr(0, 1000));
  // The 2966 bytes that the text does not reach must be zero.
  EXPECT_EQ(bytes.substr(1000), std::string(sizeof(ClientConfiguration) - 1000, '\0'));
}

TEST(DecodeClientConfiguration, NoTextOrAnEmptyTextGivesAnAllZeroRecord) {
  EXPECT_TRUE(IsAllZero(config::DecodeClientConfiguration(std::nullopt)));
  EXPECT_TRUE(IsAllZero(config::DecodeClientConfiguration("")));
}

TEST(DecodeClientConfiguration, FieldsLieAtTheirByteOffsets) {
  ClientConfiguration record{};
  // SetRecordField answers nullopt when the field was set.
  ASSERT_EQ(config::SetRecordField(record, "primary.config.host", "h"), std::nullopt);
  ASSERT_EQ(config::SetRecordField(record, "backup.config.password", "p"), std::nullopt);
  ASSERT_EQ(config::SetRecordField(record, "permission_manager_number", "258"), std::nullopt);
  const std::string bytes = RecordBytes(record);
  // Text lies in the record as UTF-16 with the low byte first, so "h" is 68 00 and the zero unit
  // behind it ends the text.
  EXPECT_EQ(bytes.substr(32, 4), std::string("h\0\0\0", 4));
  EXPECT_EQ(bytes.substr(2140, 4), std::string("p\0\0\0", 4));
  // 258 is 0x0102, which little-endian storage turns into 02 01 00 00.
  EXPECT_EQ(bytes.substr(3952, 4), std::string("\x02\x01\0\0", 4));

  // The same three values must also survive the way through text and back.
  const ClientConfiguration decoded =
      config::DecodeClientConfiguration(config::EncodeRecordText(record));
  EXPECT_EQ(config::SlotText(decoded.primary_config.host_path), "h");
  EXPECT_EQ(config::SlotText(decoded.backup_config.password), "p");
  EXPECT_EQ(decoded.permission_manager_number, 258u);
}

TEST(SlotText, StopsAtTheZeroUnitOrTheSlotEnd) {
  ClientConfiguration record{};
  // The array has a 17th unit, its ending zero; copying by the slot's size leaves that one out.
  const char16_t full[] = u"0123456789abcdef";  // 16 units: the whole scheme slot, no zero
  std::memcpy(record.primary_config.scheme, full, sizeof(record.primary_config.scheme));
  // Eight bytes are four units: h, é, a zero and x. The x behind the zero must not be read.
  std::memcpy(record.primary_config.host_path, u"h\u00e9\0x", 8);
  EXPECT_EQ(config::SlotText(record.primary_config.scheme), "0123456789abcdef");
  EXPECT_EQ(config::SlotText(record.primary_config.host_path), "h\u00e9");
}

TEST(ConfigurationLoader, LoadsOnceOnly) {
  ClientConfiguration first{};
  ASSERT_EQ(config::SetRecordField(first, "application_name", "First"), std::nullopt);
  ClientConfiguration second{};
  ASSERT_EQ(config::SetRecordField(second, "application_name", "Second"), std::nullopt);

  config::ConfigurationLoader loader;
  ClientConfiguration record{};
  loader.Load(record, config::EncodeRecordText(first));
  // Neither this call nor the one without a text may touch the record again.
  loader.Load(record, config::EncodeRecordText(second));
  loader.Load(record);
  EXPECT_TRUE(loader.loaded());
  EXPECT_EQ(config::SlotText(record.application_name), "First");
}

// Test programs are built without a record: on Windows they carry no resource at all, on Linux
// they carry the untouched slot. Both must load as the all-zero record.
TEST(ConfigurationLoader, UnconfiguredExecutableGivesAnAllZeroRecord) {
  // The platform is told apart at run time by its path separator, so both branches are compiled
  // everywhere.
  const bool windows = platform::PreferredSeparator() == '\\';
  const std::optional<std::string> text = platform::ReadEmbeddedRecordText();
  if (windows) {
    EXPECT_FALSE(text.has_value());
  } else {
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, "");
  }
  // Starts out filled, so that the zeros found afterwards can only come from Load.
  ClientConfiguration record = PatternRecord();
  config::ConfigurationLoader loader;
  loader.Load(record);
  EXPECT_TRUE(IsAllZero(record));
}

}  // namespace
