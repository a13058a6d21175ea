#include "platform/locale/locale_conventions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/scoped_locale.h"

namespace {

using merl::LocaleItem;
using Text = std::optional<std::string>;

TEST(LocaleConventions, ItemsOfInstalledAndMissingLocales) {
  struct Case {
    const char* locale;
    bool hasId;
    std::vector<Text> items;  // in the order of LocaleItem
  };
  const Case cases[] = {
      {"de_DE.UTF-8", true, {"49", "1", "1", ".", ":", "\x80", ".", ","}},  // euro sign in 1252
      {"en_US.UTF-8", true, {"1", "0", "0", "/", ":", "$", ",", "."}},
      // The C locale names no country and has no currency or thousands separator.
      {"C", false, {std::nullopt, "0", "1", "/", ":", std::nullopt, std::nullopt, "."}},
      // A locale that is not installed reads as the C locale.
      {"xx_YY.UTF-8", false, {std::nullopt, "0", "1", "/", ":", std::nullopt, std::nullopt, "."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    merl::testing::ScopedLocale locale(c.locale);
    const auto conventions = merl::userLocaleConventions();
    EXPECT_EQ(conventions->localeId() != 0, c.hasId);
    for (std::size_t i = 0; i < c.items.size(); ++i)
      EXPECT_EQ(conventions->item(static_cast<LocaleItem>(i)), c.items[i]) << "item " << i;
  }
}

TEST(LocaleConventions, SeparatorsFollowTheWorkstationCodePage) {
  merl::testing::ScopedLocale locale("de_DE.UTF-8");
  merl::testing::ScopedEnv codePage("MERL_ANSI_CODEPAGE", "437");
  // Code page 437 has no euro sign: the symbol is transliterated.
  EXPECT_EQ(merl::userLocaleConventions()->item(LocaleItem::kCurrency), "EUR");
  EXPECT_EQ(merl::userLocaleConventions()->item(LocaleItem::kDateSeparator), ".");
}

TEST(LocaleConventions, TheSameLocaleHasTheSameId) {
  merl::testing::ScopedLocale german("de_DE.UTF-8");
  const auto first = merl::userLocaleConventions()->localeId();
  EXPECT_EQ(merl::userLocaleConventions()->localeId(), first);
  merl::testing::ScopedLocale american("en_US.UTF-8");
  EXPECT_NE(merl::userLocaleConventions()->localeId(), first);
}

}  // namespace
