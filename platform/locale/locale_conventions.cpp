#include "platform/locale/locale_conventions.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "platform/text/iconv_open.h"
#include "platform/text/ansi_code_page.h"

namespace merl {

namespace {

// What a strftime format says about the fields of a date or a time.
struct FormatFields {
  std::string order;      // the letters d, m, y (date) or h, H (time) in the order they come
  std::string separator;  // the literal text between the first field and the next conversion
};

// Expands the composite conversions that locales use for their date and time formats.
std::string expandFormat(std::string_view format, locale_t locale) {
  std::string result;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      result += format[i];
      continue;
    }
    const char conversion = format[++i];
    switch (conversion) {
      case 'D':
        result += "%m/%d/%y";
        break;
      case 'F':
        result += "%Y-%m-%d";
        break;
      case 'T':
        result += "%H:%M:%S";
        break;
      case 'R':
        result += "%H:%M";
        break;
      case 'r':
        result += nl_langinfo_l(T_FMT_AMPM, locale);
        break;
      default:
        result += '%';
        result += conversion;
    }
  }
  return result;
}

FormatFields fieldsOf(std::string_view format) {
  FormatFields fields;
  bool afterFirstField = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      if (afterFirstField) fields.separator += format[i];
      continue;
    }
    afterFirstField = false;
    if (i + 1 >= format.size()) break;
    char conversion = format[++i];
    // Alternative forms (%Ey, %Od) describe the same field.
    if ((conversion == 'E' || conversion == 'O') && i + 1 < format.size()) conversion = format[++i];
    char field = 0;
    switch (conversion) {
      case 'd':
      case 'e':
        field = 'd';
        break;
      case 'm':
        field = 'm';
        break;
      case 'y':
      case 'Y':
      case 'C':
      case 'G':
        field = 'y';
        break;
      case 'H':
      case 'k':
        field = 'H';
        break;
      case 'I':
      case 'l':
        field = 'h';
        break;
      default:
        break;
    }
    if (field && fields.order.find(field) == std::string::npos) {
      fields.order += field;
      afterFirstField = fields.order.size() == 1;
    }
  }
  return fields;
}

// The text in the workstation's ANSI code page; unchanged when no converter for the pair exists.
std::string toAnsi(const std::string& text, const char* codeset) {
  const std::string target = "CP" + std::to_string(ansiCodePage()) + "//TRANSLIT";
  iconv_t converter = merl::openIconv(target.c_str(), codeset);
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  std::string input = text;
  std::string output(text.size() * 4 + 8, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  char* out = output.data();
  std::size_t outLeft = output.size();
  // Characters the code page lacks become '?' (the translit fallback); a broken sequence ends
  // the text there.
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  output.resize(output.size() - outLeft);
  return output;
}

class GlibcLocale : public LocaleConventions {
 public:
  GlibcLocale() {
    locale_ = newlocale(LC_ALL_MASK, "", nullptr);
    if (!locale_) locale_ = newlocale(LC_ALL_MASK, "C", nullptr);
  }
  ~GlibcLocale() override {
    if (locale_) freelocale(locale_);
  }
  GlibcLocale(const GlibcLocale&) = delete;
  GlibcLocale& operator=(const GlibcLocale&) = delete;

  std::uint32_t localeId() const override {
    if (!locale_) return 0;
    const std::string language = text(_NL_ADDRESS_LANG_AB);
    const std::string country = text(_NL_ADDRESS_COUNTRY_AB2);
    if (language.size() != 2 || country.size() != 2) return 0;
    std::uint32_t id = 0;
    for (char c : language + country) id = id << 8 | static_cast<unsigned char>(c);
    return id;
  }

  std::optional<std::string> item(LocaleItem which) const override {
    if (!locale_) return std::nullopt;
    switch (which) {
      case LocaleItem::kCountry:
        return nonEmpty(text(_NL_TELEPHONE_INT_PREFIX));
      case LocaleItem::kDateOrder: {
        const std::string order = dateFields().order;
        if (order == "mdy") return "0";
        if (order == "dmy") return "1";
        if (order == "ymd") return "2";
        return std::nullopt;
      }
      case LocaleItem::kTimeFormat: {
        const std::string order = timeFields().order;
        if (order.empty()) return std::nullopt;
        return order[0] == 'H' ? "1" : "0";
      }
      case LocaleItem::kDateSeparator:
        return separator(dateFields());
      case LocaleItem::kTimeSeparator:
        return separator(timeFields());
      case LocaleItem::kCurrency:
        return nonEmpty(converted(CURRENCY_SYMBOL));
      case LocaleItem::kThousandsSeparator:
        return nonEmpty(converted(THOUSEP));
      case LocaleItem::kDecimalSeparator:
        return nonEmpty(converted(RADIXCHAR));
    }
    return std::nullopt;
  }

 private:
  std::string text(nl_item which) const {
    const char* value = nl_langinfo_l(which, locale_);
    return value ? value : "";
  }
  std::string converted(nl_item which) const {
    return toAnsi(text(which), nl_langinfo_l(CODESET, locale_));
  }
  FormatFields dateFields() const { return fieldsOf(expandFormat(text(D_FMT), locale_)); }
  FormatFields timeFields() const { return fieldsOf(expandFormat(text(T_FMT), locale_)); }
  // The first character of the separator that is not a blank ("%d. %m. %Y" separates by ".").
  std::optional<std::string> separator(const FormatFields& fields) const {
    const std::string text = toAnsi(fields.separator, nl_langinfo_l(CODESET, locale_));
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    return text.substr(first, 1);
  }
  static std::optional<std::string> nonEmpty(std::string value) {
    if (value.empty()) return std::nullopt;
    return value;
  }

  locale_t locale_ = nullptr;
};

}  // namespace

std::unique_ptr<LocaleConventions> userLocaleConventions() {
  return std::make_unique<GlibcLocale>();
}

}  // namespace merl
