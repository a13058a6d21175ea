// The shift markers of double-byte text, on texts long enough to be looked at a word at a time.

#include "request/streams/translation/shift_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using merl::request::prepareShiftMarkers;

// 24 letters, 'A' to 'X': none of them a shift byte or a marker.
std::string letters() {
  std::string text;
  for (char c = 'A'; c <= 'X'; ++c) text += c;
  return text;
}

TEST(ShiftMarkers, TextWithoutShiftBytesIsReturnedAsItIs) {
  std::string scratch = "left";
  // Bytes that share bits with the shift bytes but are none of them.
  const std::string text = letters() + "\x2E\x8E\xFE\x0C\x1C\x10\x20\x01";
  for (const bool fromHost : {true, false}) {
    const std::string_view prepared = prepareShiftMarkers(text, fromHost, scratch);
    EXPECT_EQ(prepared.data(), text.data());
    EXPECT_EQ(prepared.size(), text.size());
  }
  EXPECT_EQ(scratch, "left");
}

TEST(ShiftMarkers, AShiftByteIsFoundWhereverItStands) {
  // Each of the four bytes at every position of a text of three words: a byte missed in the
  // look a word at a time would come back unprepared.
  struct Case {
    char byte;
    std::string fromHost;  // what the byte becomes in host text
    std::string toHost;    // and in workstation text
  };
  const Case cases[] = {{0x0E, "\x1E\x0E", "\x0E"},
                        {0x0F, "\x0F\x1F", "\x0F"},
                        {0x1E, "\x1E", ""},
                        {0x1F, "\x1F", ""}};
  std::string scratch;
  for (const Case& c : cases) {
    for (std::size_t at = 0; at < letters().size(); ++at) {
      std::string text = letters();
      text[at] = c.byte;
      for (const bool fromHost : {true, false}) {
        std::string expected = letters();
        expected.replace(at, 1, fromHost ? c.fromHost : c.toHost);
        EXPECT_EQ(std::string(prepareShiftMarkers(text, fromHost, scratch)), expected)
            << "byte " << int(c.byte) << " at " << at << (fromHost ? " from" : " to") << " host";
      }
    }
  }
}

}  // namespace
