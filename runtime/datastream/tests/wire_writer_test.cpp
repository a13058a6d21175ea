#include "runtime/datastream/wire_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(WireWriter, LengthFieldsAreFilledInWhenTheirScopesClose) {
  Bytes buffer(17, 0xEE);
  WireWriter w(buffer);
  {
    auto outer = w.beginLength32();
    w.u2(0x1234);
    {
      auto inner = w.beginLength16();
      w.u1(0xAB);
      w.padded("xy", 3, 0x40);
    }
    w.u4(0x01020304);
  }
  w.u1(0xFF);
  w.finish();
  EXPECT_EQ(buffer, (Bytes{0, 0, 0, 16, 0x12, 0x34, 0, 6, 0xAB, 'x', 'y', 0x40, 1, 2, 3, 4, 0xFF}));
}

TEST(WireWriter, AWriteThatDoesNotFitThrowsAndLeavesTheRestUntouched) {
  const struct {
    const char* name;
    std::size_t room;  // capacity left before the write
    std::function<void(WireWriter&)> write;
  } cases[] = {
      {"u1", 0, [](WireWriter& w) { w.u1(1); }},
      {"u2", 1, [](WireWriter& w) { w.u2(1); }},
      {"u4", 3, [](WireWriter& w) { w.u4(1); }},
      {"bytes", 4, [](WireWriter& w) { w.bytes("12345", 5); }},
      {"fill", 2, [](WireWriter& w) { w.fill(0, 3); }},
      {"padded", 9, [](WireWriter& w) { w.padded("ab", 10, ' '); }},
      {"16-bit length", 1, [](WireWriter& w) { auto ll = w.beginLength16(); }},
      {"32-bit length", 3, [](WireWriter& w) { auto ll = w.beginLength32(); }},
  };
  for (const auto& c : cases) {
    Bytes buffer(4 + c.room + 8, 0xEE);
    WireWriter w(std::span(buffer.data(), 4 + c.room));
    w.u4(0x0A0B0C0D);
    EXPECT_THROW(c.write(w), WireEncodeError) << c.name;
    EXPECT_EQ(w.written(), 4u) << c.name;
    EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.end()), Bytes(c.room + 8, 0xEE)) << c.name;
  }
}

TEST(WireWriter, AnOpenLengthFieldStopsWritesItCouldNotCount) {
  Bytes buffer(6 + 0xFFFF + 4, 0xEE);
  WireWriter w(buffer);
  {
    auto ll = w.beginLength16(6);
    w.u4(0x01020304);
    EXPECT_THROW(w.u1(5), WireEncodeError) << "a 7th byte under a field whose largest value is 6";
  }
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 7), (Bytes{0, 6, 1, 2, 3, 4, 0xEE}));
  {
    auto ll = w.beginLength16();
    w.fill(0, 0xFFFF - 2);
    EXPECT_THROW(w.u1(0), WireEncodeError) << "past 0xFFFF";
  }
  EXPECT_EQ(Bytes(buffer.begin() + 6, buffer.begin() + 8), (Bytes{0xFF, 0xFF}));
  w.fill(1, 4);  // the limit goes with the scope
  EXPECT_NO_THROW(w.finish());
}

TEST(WireWriter, FinishWantsExactlyTheCapacity) {
  Bytes buffer(4);
  WireWriter w(buffer);
  w.u2(1);
  EXPECT_THROW(w.finish(), WireEncodeError);
  w.u2(2);
  EXPECT_NO_THROW(w.finish());
}

}  // namespace
