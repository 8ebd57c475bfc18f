// The texts of the calendar clock and of numbers: the date month first, the
// time rounded to the nearest second (24:00:00 kept), numbers with a sign
// place, and the number a text begins with.
#include "console/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace {

console::WallTime at(int hour, int minute, int second, std::int64_t nanos = 0) {
  console::WallTime t;
  t.year = 1996;
  t.month = 7;
  t.day = 4;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.nanos = nanos;
  return t;
}

TEST(TextsDate, MonthDayYearWithLeadingZeros) {
  const struct {
    int year, month, day;
    const char* text;
  } cases[] = {
      {1996, 7, 4, "07-04-1996"},  {1999, 12, 31, "12-31-1999"}, {2000, 1, 1, "01-01-2000"},
      {2024, 2, 29, "02-29-2024"}, {2038, 10, 9, "10-09-2038"},
  };
  for (const auto& c : cases) {
    console::WallTime t = at(12, 0, 0);
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    EXPECT_EQ(console::date_text(t), c.text);
  }
}

TEST(TextsTime, NearestSecondOnA24HourClock) {
  const struct {
    int hour, minute, second;
    std::int64_t nanos;
    const char* text;
  } cases[] = {
      {0, 0, 0, 0, "00:00:00"},
      {14, 5, 9, 0, "14:05:09"},
      {9, 30, 0, 490'000'000, "09:30:00"},
      {9, 30, 0, 499'999'999, "09:30:00"},   // just below the half second
      {9, 30, 0, 500'000'000, "09:30:01"},   // the half second rounds up
      {9, 30, 59, 500'000'000, "09:31:00"},  // carries into the minutes
      {9, 59, 59, 600'000'000, "10:00:00"},  // and into the hours
      {11, 59, 59, 999'999'999, "12:00:00"},
      {23, 59, 59, 0, "23:59:59"},
      {23, 59, 59, 499'999'999, "23:59:59"},
      {23, 59, 59, 500'000'000, "24:00:00"},  // never into the next day
      {23, 59, 59, 600'000'000, "24:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console::time_text(at(c.hour, c.minute, c.second, c.nanos)), c.text)
        << c.hour << ":" << c.minute << ":" << c.second << "." << c.nanos;
  }
}

TEST(TextsTime, ConsoleReadsTheWallClock) {
  support::FakeTerminal t;
  t.clocks.set_date(1999, 12, 31);
  t.clocks.set_time_of_day(23, 59, 59, 600'000'000);
  EXPECT_EQ(t.console.date_text(), "12-31-1999");
  EXPECT_EQ(t.console.time_text(), "24:00:00");
  t.clocks.advance(std::chrono::milliseconds(500));
  EXPECT_EQ(t.console.time_text(), "00:00:00");
}

TEST(TextsNumber, SignPlaceThenDigits) {
  const struct {
    long value;
    const char* text;
  } cases[] = {
      {0, " 0"},  {7, " 7"},    {12, " 12"},           {24, " 24"},
      {-5, "-5"}, {-12, "-12"}, {9999999, " 9999999"}, {-9999999, "-9999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(console::number_text(c.value), c.text) << c.value;
}

TEST(TextsLeadingNumber, ValueOfTheNumberThatBeginsTheText) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12", 12},
      {"  12", 12},
      {"\t\n 7x", 7},         // blanks, tabs and line feeds are skipped
      {"12.5 apples", 12.5},  // a fraction
      {"0.25", 0.25},
      {"3.", 3},
      {"24:00:00", 24},  // stops at the colon
      {"09:30:00", 9},
      {"00:00:00", 0},
      {"", 0},
      {"   ", 0},
      {"abc", 0},  // no number
      {"x12", 0},
      {":30", 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(console::leading_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextsLeadingNumber, HourOfEveryTimeText) {
  for (int hour = 0; hour <= 23; ++hour)
    EXPECT_DOUBLE_EQ(console::leading_number(console::time_text(at(hour, 59, 58))), hour);
  EXPECT_DOUBLE_EQ(console::leading_number(console::time_text(at(23, 59, 59, 600'000'000))), 24);
}

}  // namespace
