/*
 * Checks access to a configuration record through a table of named fields: setting one from UTF-8
 * text, reading it back, and applying FIELD=VALUE lines. A setter call returns no value on success
 * and an error text otherwise, so several tests flatten the result with value_or(""), where empty
 * means accepted. Refusal tests store a known value first and look for it afterwards, because a
 * refused call must leave the field as it was. Records start zeroed, which lets some tests compare
 * them byte by byte.
 */
#include "config/record_fields.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using config::ClientConfiguration;
using ::testing::HasSubstr;

// Takes in the whole object, so a stray write shows even in bytes that the test does not look at
// by field.
std::string RecordBytes(const ClientConfiguration& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(record));
}

// The count is in repeats of the unit, not in bytes: seven emoji make 28 bytes of UTF-8 but 14
// UTF-16 units.
std::string Repeat(const std::string& unit, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += unit;
  return text;
}

TEST(RecordFields, CoverDistinctNonOverlappingSlotsInsideTheRecord) {
  std::vector<const config::RecordField*> fields;
  std::set<std::string> names;
  for (const config::RecordField& field : config::RecordFields()) {
    // The addresses are used after this loop ends, so the table behind RecordFields() must outlive
    // the loop.
    fields.push_back(&field);
    EXPECT_TRUE(names.insert(field.name).second) << field.name;
  }
  // Stops the test on a mismatch, since front() and back() below need a filled vector. A field
  // added to the table has to be counted here too.
  ASSERT_EQ(fields.size(), 45u);
  EXPECT_EQ(fields.front()->name, "primary.config.scheme");
  EXPECT_EQ(fields.back()->name, "permission_manager_number");
  // Sorting has to follow the front and back checks, which are about the table's own order. From
  // here on neighbours in the vector are neighbours in the record.
  std::sort(fields.begin(), fields.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    EXPECT_LE(fields[i]->offset + fields[i]->width, fields[i + 1]->offset) << fields[i]->name;
  }
  // With the slots sorted and free of overlap, the last one also has the highest end, so this
  // single check bounds the whole table.
  EXPECT_LE(fields.back()->offset + fields.back()->width, sizeof(ClientConfiguration));
}

TEST(RecordFields, EveryFieldReadsBackWhatWasSet) {
  // Texts fill their slot to capacity; numbers differ per field.
  const auto value_for = [](const config::RecordField& field) {
    // Offsets are distinct, so the numbers are too: offset 8 would give 8007.
    if (field.kind == config::FieldKind::kNumber)
      return std::to_string(field.offset * 1000 + 7);
    // The fields that take only some texts get their longest ones.
    if (field.name == "security_code_base")
      return std::string("FEDCBA98");
    // Subtracting the offset gives each port its own number, which stays in range as long as
    // offsets do not exceed 65535.
    if (field.name.ends_with(".port"))
      return std::to_string(65535 - field.offset);
    // One character short of capacity plus the first letter of the name: the slot is exactly full,
    // and a spill from a field with another initial is visible.
    return Repeat("x", field.TextCapacity() - 1) + field.name.substr(0, 1);
  };
  ClientConfiguration record{};
  for (const config::RecordField& field : config::RecordFields()) {
    ASSERT_EQ(config::SetRecordField(record, field.name, value_for(field)), std::nullopt)
        << field.name;
  }
  // Read back only after all are set, so that a field spilling into its neighbour shows.
  for (const config::RecordField& field : config::RecordFields()) {
    EXPECT_EQ(config::RecordFieldValue(record, field), value_for(field)) << field.name;
  }
  // The loop above would also pass if two names were swapped in the table. Reading the struct
  // members directly ties the names to the right members; here 38 + 1 characters fill a slot of
  // 39.
  EXPECT_EQ(config::SlotText(record.company_email), Repeat("x", 38) + "c");
  EXPECT_EQ(record.check_frequency, offsetof(ClientConfiguration, check_frequency) * 1000 + 7);
}

TEST(SetRecordField, NumbersAreDecimalUnsigned32Bit) {
  const struct {
    const char* value;
    bool accepted;
    uint32_t number;
  } cases[] = {{"0", true, 0},    {"4294967295", true, 4294967295u},
               {"007", true, 7},  {"4294967296", false, 0},
               {"", false, 0},    {"-1", false, 0},
               {"+1", false, 0},  {" 1", false, 0},
               {"1 ", false, 0},  {"0x10", false, 0},
               {"12a", false, 0}, {"99999999999999999999", false, 0}};
  for (const auto& c : cases) {
    ClientConfiguration record{};
    // A refused value must leave this 42 in place; it differs from the accepted numbers, so a
    // setter that did nothing would fail as well.
    record.check_frequency = 42;
    const std::string error =
        config::SetRecordField(record, "check_frequency", c.value).value_or("");
    if (c.accepted) {
      EXPECT_EQ(error, "") << c.value;
      EXPECT_EQ(record.check_frequency, c.number) << c.value;
    } else {
      EXPECT_THAT(error, HasSubstr("\"check_frequency\"")) << c.value;
      EXPECT_EQ(record.check_frequency, 42u) << c.value;
    }
  }
}

TEST(SetRecordField, TextsLongerThanTheSlotAreRefusedNotCut) {
  // The scheme slot holds 15 UTF-16 units; a character outside the BMP takes two.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const struct {
    std::string value;
    bool accepted;
  } cases[] = {{Repeat("a", 15), true},
               {Repeat("a", 16), false},
               {Repeat(emoji, 7) + "a", true},
               {Repeat(emoji, 8), false},
               {Repeat("\xC3\xA9", 15), true},  // 30 bytes of UTF-8, 15 units
               {"", true}};
  for (const auto& c : cases) {
    ClientConfiguration record{};
    // The old text proves two things: a refused value does not touch the slot, and an accepted
    // empty one really clears it.
    ASSERT_EQ(config::SetRecordField(record, "backup.files.scheme", "old"), std::nullopt);
    const std::string error =
        config::SetRecordField(record, "backup.files.scheme", c.value).value_or("");
    if (c.accepted) {
      EXPECT_EQ(error, "") << c.value;
      EXPECT_EQ(config::SlotText(record.backup_files.scheme), c.value);
    } else {
      EXPECT_THAT(error, HasSubstr("\"backup.files.scheme\"")) << c.value;
      // The limit is reported in UTF-16 units: seven emoji and a letter make 7 * 2 + 1 = 15 and
      // fit, eight make 16 and do not.
      EXPECT_THAT(error, HasSubstr("at most 15"));
      EXPECT_EQ(config::SlotText(record.backup_files.scheme), "old");
    }
  }
}

TEST(SetRecordField, SecurityCodeBasesAndPortsThatClientsCannotUseAreRefused) {
  const struct {
    const char* field;
    const char* value;
    bool accepted;
  } cases[] = {
      {"security_code_base", "5A17C0DE", true}, {"security_code_base", "a", true},
      {"security_code_base", "", true},         {"security_code_base", "XYZ", false},
      {"security_code_base", "0x5A17", false},  {"security_code_base", "123456789", false},
      {"security_code_base", "0000", false},    {"security_code_base", " 5A", false},
      {"primary.config.port", "0", true},       {"backup.files.port", "65535", true},
      {"primary.files.port", "", true},         {"primary.config.port", "65536", false},
      {"backup.config.port", "-1", false},      {"primary.config.port", "http", false},
  };
  for (const auto& c : cases) {
    ClientConfiguration record{};
    // "1" is valid both as a hexadecimal base and as a port, so one starting value serves both
    // kinds of field.
    ASSERT_EQ(config::SetRecordField(record, c.field, "1"), std::nullopt);
    const config::FieldError error = config::SetRecordField(record, c.field, c.value);
    // The dereference relies on the ASSERT above, which has already shown that the name is known.
    const config::RecordField& field = *config::FindRecordField(c.field);
    if (c.accepted) {
      EXPECT_EQ(error, std::nullopt) << c.field << "=" << c.value;
      EXPECT_EQ(config::RecordFieldValue(record, field), c.value);
    } else {
      // An accepted value would turn into an empty string here and fail the match, so this checks
      // the refusal as well as the name in the message.
      EXPECT_THAT(error.value_or(""), HasSubstr(std::string("\"") + c.field + "\""))
          << c.field << "=" << c.value;
      EXPECT_EQ(config::RecordFieldValue(record, field), "1") << "left as it was";
    }
  }
}

TEST(SetRecordField, ShorterTextClearsTheRestOfTheSlot) {
  ClientConfiguration record{};
  ASSERT_EQ(config::SetRecordField(record, "log_file", "a-long-log-name.log"), std::nullopt);
  ASSERT_EQ(config::SetRecordField(record, "log_file", "b.log"), std::nullopt);
  ClientConfiguration expected{};
  // Five UTF-16 units are 10 bytes; the terminator and the rest of the slot come from the zeroed
  // record.
  std::memcpy(expected.log_file, u"b.log", 10);
  // Fourteen characters of the 19-character first name would remain behind "b.log" if the setter
  // stopped at the terminator. SlotText would hide them, hence the byte comparison.
  EXPECT_EQ(RecordBytes(record), RecordBytes(expected));
}

TEST(SetRecordField, UnknownNamesAndInvalidUtf8AreErrors) {
  ClientConfiguration record{};
  EXPECT_THAT(config::SetRecordField(record, "primary.config.hostname", "x").value_or(""),
              HasSubstr("unknown field \"primary.config.hostname\""));
  EXPECT_THAT(config::SetRecordField(record, "reserved_1", "x").value_or(""),
              HasSubstr("unknown field"));
  // 0xC3 opens a two-byte UTF-8 sequence, and the text ends before the second byte.
  EXPECT_THAT(config::SetRecordField(record, "company_name", "bad \xC3").value_or(""),
              HasSubstr("\"company_name\": the value is not valid UTF-8"));
  // One comparison covers the three refused calls above: none of them may have written anything.
  EXPECT_EQ(RecordBytes(record), RecordBytes(ClientConfiguration{}));
}

TEST(SetRecordField, TextWithAZeroCharacterIsRefused) {
  // The slot's text would end at the zero and read back cut.
  for (const std::string& value : {std::string("a\0b", 3), std::string("\0", 1)}) {
    // The values above are built with explicit lengths, because a plain literal would end at its
    // first zero and never reach the check.
    ClientConfiguration record{};
    ASSERT_EQ(config::SetRecordField(record, "application_name", "old"), std::nullopt);
    EXPECT_THAT(config::SetRecordField(record, "application_name", value).value_or(""),
                HasSubstr("\"application_name\": the value holds a zero character"));
    EXPECT_EQ(config::SlotText(record.application_name), "old");
  }
}

TEST(ApplyFieldLines, SkipsCommentsAndBlankLinesAndKeepsValuesAsTheyStand) {
  ClientConfiguration record{};
  const std::string content =
      "\xEF\xBB\xBF# vendor settings\r\n"
      "\r\n"
      "  application_name = Demo App \r\n"
      "   # indented comment\n"
      "company_url=http://127.0.0.1/a=b\n"
      "check_frequency=3";
  ASSERT_EQ(config::ApplyFieldLines(record, content, "settings.txt"), std::nullopt);
  // Spaces around the name are dropped, those after the equals sign belong to the value, and the
  // CR goes with the line break.
  EXPECT_EQ(config::SlotText(record.application_name), " Demo App ");
  // Only the first equals sign separates name and value.
  EXPECT_EQ(config::SlotText(record.company_url), "http://127.0.0.1/a=b");
  // The last line has no line break and must still be applied.
  EXPECT_EQ(record.check_frequency, 3u);
}

TEST(ApplyFieldLines, ReportsTheSourceLineAndField) {
  ClientConfiguration record{};
  EXPECT_EQ(
      config::ApplyFieldLines(record, "# c\nlog_file=a\ncheck_frequency=x\n", "s.txt").value_or(""),
      "s.txt:3: field \"check_frequency\": \"x\" is not a decimal number from 0 to "
      "4294967295");
  EXPECT_THAT(config::ApplyFieldLines(record, "\njust words\n", "s.txt").value_or(""),
              HasSubstr("s.txt:2: expected FIELD=VALUE"));
  EXPECT_THAT(config::ApplyFieldLines(record, "nosuch=1\n", "s.txt").value_or(""),
              HasSubstr("s.txt:1: unknown field \"nosuch\""));
}

}  // namespace
