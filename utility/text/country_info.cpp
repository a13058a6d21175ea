#include "utility/text/country_info.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/locale/locale_conventions.h"
#include "platform/resource/resource_library.h"
#include "utility/messages/utility_messages.h"
#include "utility/text/time_of_day.h"

using namespace merl::utility;

namespace {

constexpr unsigned long kMorningText = 28;
constexpr unsigned long kAfternoonText = 29;

std::optional<std::int32_t> number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::int32_t value = 0;
  const char* end = text->data() + text->size();
  auto [stop, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<char> firstCharacter(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return (*text)[0];
}

std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string twoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

// The day-half text of a 12-hour clock.
std::string dayHalf(bool afternoon) {
  return merl::loadResourceString(kTextLibrary, afternoon ? kAfternoonText : kMorningText)
      .value_or(afternoon ? "pm" : "am");
}

}  // namespace

int getCountryInfo(_CTRYINFO& info) {
  const auto locale = merl::userLocaleConventions();
  bool complete = true;
  if (const std::uint32_t id = locale->localeId())
    info.localeId = id;
  else
    complete = false;
  auto read = [&](auto& field, auto value) {
    if (value)
      field = *value;
    else
      complete = false;
  };
  read(info.countryNumber, number(locale->item(merl::LocaleItem::kCountry)));
  read(info.dateOrder, number(locale->item(merl::LocaleItem::kDateOrder)));
  read(info.timeFormat, number(locale->item(merl::LocaleItem::kTimeFormat)));
  read(info.dateSeparator, firstCharacter(locale->item(merl::LocaleItem::kDateSeparator)));
  read(info.timeSeparator, firstCharacter(locale->item(merl::LocaleItem::kTimeSeparator)));
  read(info.currency, firstCharacter(locale->item(merl::LocaleItem::kCurrency)));
  read(info.thousandsSeparator,
       firstCharacter(locale->item(merl::LocaleItem::kThousandsSeparator)));
  read(info.decimalSeparator, firstCharacter(locale->item(merl::LocaleItem::kDecimalSeparator)));
  return complete ? 1 : 0;
}

std::string getNLSDate(const std::chrono::year_month_day& date) {
  int year, month, day;
  if (date.ok()) {
    year = static_cast<int>(date.year());
    month = static_cast<int>(static_cast<unsigned>(date.month()));
    day = static_cast<int>(static_cast<unsigned>(date.day()));
  } else {
    const std::tm today = localNow();
    year = today.tm_year + 1900;
    month = today.tm_mon + 1;
    day = today.tm_mday;
  }
  char yearText[16];
  std::snprintf(yearText, sizeof yearText, "%04d", year);
  const std::string d = twoDigits(day);
  const std::string m = twoDigits(month);

  _CTRYINFO info;
  if (!getCountryInfo(info)) return m + '-' + d + '-' + yearText;
  const char s = info.dateSeparator;
  switch (info.dateOrder) {
    case 0:
      return m + s + d + s + yearText;
    case 1:
      return d + s + m + s + yearText;
    case 2:
      return yearText + (s + m) + s + d;
    default:
      return {};
  }
}

std::string getNLSTime(std::chrono::seconds timeOfDay) {
  long seconds = static_cast<long>(timeOfDay.count()) % kSecondsPerDay;
  if (seconds < 0) seconds += kSecondsPerDay;
  if (seconds == 0) seconds = static_cast<long>(merl::utility::localTimeOfDay().count());
  const int hours = static_cast<int>(seconds / 3600);
  const std::string minutesAndSeconds = twoDigits(static_cast<int>(seconds / 60 % 60)) + ':' +
                                        twoDigits(static_cast<int>(seconds % 60));

  _CTRYINFO info;
  if (!getCountryInfo(info)) return twoDigits(hours) + ':' + minutesAndSeconds + "  ";
  std::string text;
  if (info.timeFormat & 1) {
    text = twoDigits(hours) + ':' + minutesAndSeconds + "  ";
  } else {
    const int clockHours = hours % 12 == 0 ? 12 : hours % 12;
    text = twoDigits(clockHours) + ':' + minutesAndSeconds + dayHalf(hours >= 12);
  }
  text[2] = text[5] = info.timeSeparator;
  return text;
}

std::string getNLSDateTime(const std::chrono::year_month_day& date,
                           std::chrono::seconds timeOfDay) {
  return getNLSDate(date) + "  " + getNLSTime(timeOfDay);
}
