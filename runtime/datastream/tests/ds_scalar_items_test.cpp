#include "runtime/datastream/ds_scalar_items.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

template <class Item>
Bytes composeAt(const Item& item, U4 pos, U4& end) {
  Bytes buffer(pos + item.getLength(), 0xEE);
  end = pos;
  item.compose(buffer.data(), end);
  return buffer;
}

TEST(DsScalarItems, ComposeBigEndianAtTheRunningPosition) {
  U4 end = 0;
  EXPECT_EQ(composeAt(DsU2Item(0x1234), 5, end), (Bytes{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x12, 0x34}));
  EXPECT_EQ(end, 7u);
  EXPECT_EQ(composeAt(DsU1Item(0x8A), 0, end), (Bytes{0x8A}));
  EXPECT_EQ(end, 1u);
  EXPECT_EQ(composeAt(DsU4Item(0x01020304), 1, end), (Bytes{0xEE, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(end, 5u);
}

TEST(DsScalarItems, DecomposeBigEndianAndAdvance) {
  const Bytes wire{0x00, 0x00, 0x01, 0x2C, 0xAB, 0xCD, 0x7F};
  U4 pos = 0;
  DsU4Item u4;
  u4.decompose(wire, pos);
  EXPECT_EQ(u4.value(), 300u);
  EXPECT_EQ(pos, 4u);
  DsU2Item u2;
  u2.decompose(wire, pos);
  EXPECT_EQ(u2.value(), 0xABCD);
  DsU1Item u1;
  u1.decomposeValue(wire, pos, 99);  // fixed width: the announced length is not used
  EXPECT_EQ(u1.value(), 0x7F);
  EXPECT_EQ(pos, 7u);
}

TEST(DsScalarItems, ReadPastTheEndIsTheDecodeError) {
  const Bytes wire{0x01, 0x02, 0x03};
  struct Case {
    DsSimpleItem* item;
    U4 pos;
  };
  DsU4Item u4;
  DsU2Item u2;
  DsU1Item u1;
  for (const Case& c : {Case{&u4, 0}, Case{&u2, 2}, Case{&u1, 3}, Case{&u1, 0xFFFFFFFF}}) {
    U4 pos = c.pos;
    try {
      c.item->decompose(wire, pos);
      ADD_FAILURE() << "no error at " << c.pos;
    } catch (const WvccCommException& e) {
      EXPECT_EQ(e.errorId(), 5u);
      EXPECT_EQ(pos, c.pos) << "position moved on a failed read";
      EXPECT_GE(wvcc::testing::errorLogCount(e.text()), 1) << "logged";
    }
  }
}

TEST(DsScalarItems, MasksAndComparisons) {
  const DsU1Item flags(0x8A);
  EXPECT_TRUE((flags & 0x80) == 0x80);
  EXPECT_TRUE((flags | 0x01) == 0x8B);
  EXPECT_TRUE(flags == 0x8A);
  DsU2Item cp(0x1234);
  EXPECT_EQ(cp & 0x00FF, 0x34);
  EXPECT_EQ(cp.value(), 0x1234);
  cp &= 0x7FFF;
  cp |= 0x8000;
  EXPECT_EQ(static_cast<U2>(cp), 0x9234);
}

TEST(DsScalarItems, HaveNoCodePointAndFindNothing) {
  DsU2Item item(0);
  EXPECT_EQ(item.codePoint(), 0);
  EXPECT_EQ(item.find(0), nullptr);
  EXPECT_EQ(item.extract(0), nullptr);
  std::unique_ptr<DsItem> copy(DsU4Item(77).clone());
  EXPECT_EQ(dynamic_cast<DsU4Item&>(*copy).value(), 77u);
}

// An item class that relies on the base for everything.
class BareItem : public DsItem {};

TEST(DsItemDefaults, LogMessage128WithTheOperationAndDoNothing) {
  BareItem bare;
  EXPECT_EQ(bare.getLength(), 0u);
  U4 pos = 3;
  unsigned char buffer[4] = {};
  bare.compose(buffer, pos);
  bare.decompose(DsBytes(buffer), pos);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(bare.clone(), nullptr);
  for (const char* op : {"DsItem::compose()", "DsItem::decompose()", "DsItem::clone()"})
    EXPECT_EQ(wvcc::testing::errorLogCount(op), 1) << op;
  // compose() asks for the length too, to know how many bytes it may write.
  EXPECT_EQ(wvcc::testing::errorLogCount("DsItem::getLength()"), 2);
}

}  // namespace
