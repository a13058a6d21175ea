#include "runtime/host/conversation/host_error_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(HostErrorText, EachTransportCodeHasItsOwnTextWithTheSystemName) {
  std::set<std::string> texts;
  for (int code : {1050, 1051, 1052, 1054, 1060, 1061, 1064, 1065, 2001}) {
    const std::string text = wvcc::hostErrorText(code, "SYS1");
    EXPECT_NE(text.find("SYS1"), std::string::npos) << code << ": " << text;
    EXPECT_EQ(text.find("%s"), std::string::npos) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << code << ": new-lines are removed";
    texts.insert(text);
  }
  EXPECT_EQ(texts.size(), 9u);
  // Every other code shares one text, different from those above.
  const std::string other = wvcc::hostErrorText(1, "SYS1");
  EXPECT_EQ(texts.count(other), 0u);
  EXPECT_NE(other.find("SYS1"), std::string::npos);
  for (int code : {0, 22, 1053, 1055, 2000, -1})
    EXPECT_EQ(wvcc::hostErrorText(code, "SYS1"), other);
}

TEST(HostErrorText, NameHoldingTheMarkerIsInsertedOnce) {
  std::string expected = wvcc::hostErrorText(1054, "SYS1");
  expected.replace(expected.find("SYS1"), 4, "A%sB");
  EXPECT_EQ(wvcc::hostErrorText(1054, "A%sB"), expected);
}

}  // namespace
