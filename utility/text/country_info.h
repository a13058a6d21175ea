#pragma once
// The user's national conventions (the locale that LC_ALL, LC_* and LANG name) and dates and
// times written in them.

#include <chrono>
#include <cstdint>
#include <string>

#include "utility/ktxutlpp_api.h"

struct KTXUTLPP_API _CTRYINFO {
  std::int32_t countryNumber = 0;  // the international dialling code of the country
  std::uint32_t localeId = 0;      // the same for the same language and country
  std::int32_t dateOrder = 0;      // 0 month-day-year, 1 day-month-year, 2 year-month-day
  std::int32_t timeFormat = 0;     // 1 24-hour clock, 0 12-hour clock
  char dateSeparator = 0;
  char timeSeparator = 0;
  char currency = 0;  // the first character of the currency symbol
  char thousandsSeparator = 0;
  char decimalSeparator = 0;
};

// Fills the record from the user's locale; texts are in the workstation's ANSI code page.
// 1 when every value was read; 0 when some was not (its field is left as it was; the C locale
// names no country, so it gives 0).
KTXUTLPP_API int getCountryInfo(_CTRYINFO& info);

// The date in the locale's order with its separator (25.12.1999, 12/25/1999, 1999-12-25); a
// date that is not valid (the default-constructed one included) stands for today. When the
// locale cannot be read fully: month-day-year with '-'.
KTXUTLPP_API std::string getNLSDate(const std::chrono::year_month_day& date);
// The time of day (seconds since midnight; 0 stands for now) as hh:mm:ss with the locale's
// separator, followed by two blanks on a 24-hour clock or directly by the day-half text
// (KTXUTLRC texts 28 and 29, "am" and "pm" when they cannot be read) on a 12-hour clock. When
// the locale cannot be read fully: 24 hours with ':'.
KTXUTLPP_API std::string getNLSTime(std::chrono::seconds timeOfDay);
// getNLSDate, two blanks, getNLSTime.
KTXUTLPP_API std::string getNLSDateTime(const std::chrono::year_month_day& date,
                                        std::chrono::seconds timeOfDay);
