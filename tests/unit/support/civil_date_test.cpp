#include "support/civil_date.h"

#include <gtest/gtest.h>

namespace {

using support::CivilDate;

TEST(CivilDateTest, DaysAndDatesAgreeWithTheCalendar) {
  struct Row {
    CivilDate date;
    int64_t days;
  };
  const Row rows[] = {
      {{1970, 1, 1}, 0},
      {{1969, 12, 31}, -1},
      {{1601, 1, 1}, -support::kDaysFrom1601To1970},  // the FILETIME epoch
      {{1980, 1, 1}, 3652},                           // the DOS one
      {{2000, 2, 29}, 11016},                         // a leap day of a year divisible by 400
      {{2000, 3, 1}, 11017},
      {{1900, 3, 1}, -25508},  // 1900 had no 29 February
      {{2107, 12, 31}, 50402},
      {{-1, 12, 31}, -719529},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << row.date.year << "-" << row.date.month << "-" << row.date.day);
    EXPECT_EQ(support::DaysFromCivil(row.date.year, row.date.month, row.date.day), row.days);
    const CivilDate back = support::CivilFromDays(row.days);
    EXPECT_EQ(back.year, row.date.year);
    EXPECT_EQ(back.month, row.date.month);
    EXPECT_EQ(back.day, row.date.day);
  }
  // Every day of some four centuries either way comes back as itself.
  for (int64_t days = -300000; days <= 300000; days += 7) {
    const CivilDate date = support::CivilFromDays(days);
    ASSERT_EQ(support::DaysFromCivil(date.year, date.month, date.day), days);
    ASSERT_GE(date.day, 1);
    ASSERT_LE(date.day, support::DaysInMonth(date.year, date.month));
  }
}

TEST(CivilDateTest, MonthsAndDaysOutsideTheirRangeCarryOver) {
  EXPECT_EQ(support::DaysFromCivil(2020, 13, 1), support::DaysFromCivil(2021, 1, 1));
  EXPECT_EQ(support::DaysFromCivil(2020, 0, 1), support::DaysFromCivil(2019, 12, 1));
  EXPECT_EQ(support::DaysFromCivil(2020, -11, 1), support::DaysFromCivil(2019, 1, 1));
  EXPECT_EQ(support::DaysFromCivil(2021, 2, 29), support::DaysFromCivil(2021, 3, 1));
  EXPECT_EQ(support::DaysFromCivil(2021, 1, 0), support::DaysFromCivil(2020, 12, 31));
}

TEST(CivilDateTest, MonthLengths) {
  EXPECT_EQ(support::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(support::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(support::DaysInMonth(2024, 2), 29);
  EXPECT_EQ(support::DaysInMonth(2023, 2), 28);
  EXPECT_EQ(support::DaysInMonth(2023, 4), 30);
  EXPECT_EQ(support::DaysInMonth(2023, 12), 31);
}

}  // namespace
