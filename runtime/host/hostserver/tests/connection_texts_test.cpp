#include "runtime/host/hostserver/connection_texts.h"

#include <gtest/gtest.h>

#include "platform/resource/resource_library.h"

namespace {

TEST(ConnectionTexts, EachTransportFailureHasItsTextWithTheSystemNameInPlace) {
  const struct {
    int code;
    unsigned long textId;
  } cases[] = {
      {1050, 5664}, {1051, 5665}, {1052, 5666}, {1054, 5667}, {1060, 5668},
      {1061, 5669}, {1064, 5670}, {1065, 5671}, {2001, 5672}, {1053, 5673},
      {22, 5673},   {0, 5673},    {1055, 5673},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wvcc::transportFailureTextId(c.code), c.textId) << c.code;
    const std::string text = wvcc::transportFailureText(c.code, "ORDERS");
    EXPECT_NE(text.find("ORDERS"), std::string::npos) << c.code << ": " << text;
    EXPECT_EQ(text.find("%s"), std::string::npos) << c.code;
    EXPECT_EQ(text.find('\n'), std::string::npos) << c.code;
  }
  // The library's text with its line break taken out.
  std::string raw = merl::loadResourceString("GWQCLOG9", 5669).value();
  ASSERT_NE(raw.find('\n'), std::string::npos);
  std::erase(raw, '\n');
  EXPECT_EQ(wvcc::transportFailureText(1061, "SYS"), wvcc::fillPlaceholders(raw, {"SYS"}));
}

TEST(ConnectionTexts, PlaceholdersAreFilledInTurnAndTheLastValueRepeats) {
  const struct {
    const char* text;
    std::initializer_list<std::string_view> values;
    const char* filled;
  } cases[] = {
      {"user %s on %s.", {"JOE", "SYS1"}, "user JOE on SYS1."},
      {"%s%s%s", {"A"}, "AAA"},
      {"%s and %s and %s", {"A", "B"}, "A and B and B"},
      {"no placeholder", {"A"}, "no placeholder"},
      {"%s", {"100%s"}, "100%s"},  // an inserted value is not looked at again
      {"%d %", {"A"}, "%d %"},
      {"%s", {}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wvcc::fillPlaceholders(c.text, c.values), c.filled) << c.text;
}

}  // namespace
