#pragma once
// The user's national conventions for dates, times and numbers, read from the C library's
// locale data (the locale that LC_ALL, the LC_* variables and LANG name, as setlocale(LC_ALL, "")
// would pick; the process's own locale is not changed).
//
// Items come in the forms the system's callers expect of a locale query: the country as its
// international dialling code ("49"), the date order as "0" (month-day-year), "1"
// (day-month-year) or "2" (year-month-day), the clock as "1" (24 hours) or "0" (12 hours),
// and the separators and currency symbol as text in the workstation's ANSI code page
// (characters it lacks become '?').

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace merl {

enum class LocaleItem {
  kCountry,
  kDateOrder,
  kTimeFormat,
  kDateSeparator,
  kTimeSeparator,
  kCurrency,
  kThousandsSeparator,
  kDecimalSeparator,
};

class LocaleConventions {
 public:
  virtual ~LocaleConventions() = default;
  // An id of the locale, the same for the same language and country; 0 when the locale names
  // none (the C and POSIX locales).
  virtual std::uint32_t localeId() const = 0;
  // The item's text; nullopt when the locale does not give it (empty or not recognisable).
  virtual std::optional<std::string> item(LocaleItem item) const = 0;
};

// The user's locale, read afresh. When the named locale is not installed, the C locale, which
// names no country and gives only some items.
std::unique_ptr<LocaleConventions> userLocaleConventions();

}  // namespace merl
