// Locale dates and times through the shared library, in locales compiled into the build tree.

#include "utility/text/country_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "platform/testing/scoped_locale.h"

namespace {

using namespace std::chrono_literals;
using merl::testing::ScopedLocale;
using std::chrono::year_month_day;

constexpr year_month_day kChristmas{std::chrono::year(1999), std::chrono::December,
                                    std::chrono::day(25)};
constexpr std::chrono::seconds kAfternoon = 14h + 5min + 9s;

TEST(CountryInfo, TheUsersLocale) {
  {
    ScopedLocale locale("de_DE.UTF-8");
    _CTRYINFO info;
    EXPECT_EQ(getCountryInfo(info), 1);
    EXPECT_EQ(info.countryNumber, 49);
    EXPECT_NE(info.localeId, 0u);
    EXPECT_EQ(info.dateOrder, 1);
    EXPECT_EQ(info.timeFormat, 1);
    EXPECT_EQ(info.dateSeparator, '.');
    EXPECT_EQ(info.timeSeparator, ':');
    EXPECT_EQ(info.currency, '\x80');  // the euro sign of code page 1252
    EXPECT_EQ(info.thousandsSeparator, '.');
    EXPECT_EQ(info.decimalSeparator, ',');
  }
  // The C locale names no country: 0, and what it lacks stays as it was.
  ScopedLocale locale("C");
  _CTRYINFO info;
  info.currency = '#';
  EXPECT_EQ(getCountryInfo(info), 0);
  EXPECT_EQ(info.countryNumber, 0);
  EXPECT_EQ(info.currency, '#');
  EXPECT_EQ(info.decimalSeparator, '.');
}

TEST(CountryInfo, DatesAndTimesInTwoLocales) {
  struct Case {
    const char* locale;
    std::chrono::seconds time;
    const char* date;
    const char* timeText;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", kAfternoon, "25.12.1999", "14:05:09  "},
      {"en_US.UTF-8", kAfternoon, "12/25/1999", "02:05:09pm"},
      {"en_US.UTF-8", 9h + 5min, "12/25/1999", "09:05:00am"},
      {"en_US.UTF-8", 12h, "12/25/1999", "12:00:00pm"},
      {"en_US.UTF-8", 30min, "12/25/1999", "12:30:00am"},
      {"C", kAfternoon, "12-25-1999", "14:05:09  "},  // not read fully: the fixed forms
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ScopedLocale locale(c.locale);
    EXPECT_EQ(getNLSDate(kChristmas), c.date);
    EXPECT_EQ(getNLSTime(c.time), c.timeText);
    EXPECT_EQ(getNLSDateTime(kChristmas, c.time), std::string(c.date) + "  " + c.timeText);
  }
}

TEST(CountryInfo, NoDateIsTodayAndMidnightIsNow) {
  ScopedLocale locale("de_DE.UTF-8");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::time_t before = std::time(nullptr);
    const std::string date = getNLSDate({});
    const std::string time = getNLSTime(0s);
    if (std::time(nullptr) != before) continue;  // the second changed in between: again
    std::tm local{};
    localtime_r(&before, &local);
    char expectedDate[16], expectedTime[16];
    std::strftime(expectedDate, sizeof expectedDate, "%d.%m.%Y", &local);
    std::strftime(expectedTime, sizeof expectedTime, "%H:%M:%S  ", &local);
    EXPECT_EQ(date, expectedDate);
    EXPECT_EQ(time, expectedTime);
    return;
  }
  ADD_FAILURE() << "the clock never stood still for a moment";
}

}  // namespace
