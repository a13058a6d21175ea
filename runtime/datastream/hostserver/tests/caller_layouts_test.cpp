#include <gtest/gtest.h>

#include <vector>

#include "runtime/datastream/hostserver/host_message_area.h"
#include "runtime/datastream/hostserver/parameter_descriptor_list.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(HostMessageArea, EntriesAreLaidOutLittleEndianBackToBack) {
  HostMessageAreaBuffer buffer(40);
  HostMessageAreaView area = buffer.view();
  EXPECT_EQ(area.capacity(), 40);
  U2 offset = HostMessageAreaView::kHeaderLength;
  offset += area.writeEntry(offset, 0x0102, "INFO", "CPF1234", "Hi");  // type cut to 2
  offset += area.writeEntry(offset, 30, "D", "X", "");                 // padded with blanks
  area.setBytesUsed(offset);
  area.setCount(2);
  const Bytes expected{40, 0, 34,   0,    2,   0,  // capacity, used, count
                       15, 0, 0x02, 0x01, 'I', 'N', 'C', 'P', 'F', '1', '2', '3', '4', 'H', 'i',  //
                       13, 0, 30,   0,    'D', ' ', 'X', ' ', ' ', ' ', ' ', ' ', ' ',            //
                       0,  0, 0,    0,    0,   0};
  EXPECT_EQ(buffer.bytes(), expected);
  EXPECT_EQ(area.entries(), (std::vector<HostMessageEntry>{{0x0102, "IN", "CPF1234", "Hi"},
                                                           {30, "D ", "X      ", ""}}));
}

TEST(HostMessageArea, AnEntryThatDoesNotFitIsNotWritten) {
  // 6 + 13 + 2 = 21 exceeds 20.
  HostMessageAreaBuffer buffer(20);
  HostMessageAreaView area = buffer.view();
  EXPECT_FALSE(area.entryFits(6, 2));
  EXPECT_EQ(area.writeEntry(6, 10, "15", "CPF0001", "ab"), 0);
  EXPECT_EQ(buffer.bytes(), Bytes({20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(area.entryFits(6, 1));
}

TEST(HostMessageArea, ReadingStaysInsideTheArea) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<HostMessageEntry> expected;
  };
  const std::vector<Case> cases{
      {"count larger than the entries",
       {21, 0, 20, 0, 9, 0, 14, 0, 0, 0, 'A', 'B', '1', '2', '3', '4', '5', '6', '7', 'x', 0},
       {{0, "AB", "1234567", "x"}}},
      {"used beyond the capacity", {8, 0, 0xFF, 0xFF, 3, 0, 0xFF, 0xFF}, {}},
      {"a cut last entry",
       {13, 0, 13, 0, 1, 0, 7, 0, 5, 0, 'T', 'Y', 'C', 'P', 'F'},
       {{5, "TY", "C", ""}}},
      {"an entry length below 4", {12, 0, 12, 0, 2, 0, 2, 0, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    HostMessageAreaView area(reinterpret_cast<HostMessageArea*>(bytes.data()));
    EXPECT_EQ(area.entries(), c.expected) << c.what;
  }
}

TEST(ParameterDescriptorList, ReadsAndWritesTheCallersWordsInPlace) {
  std::vector<U2> words{105, 2, 0, 5, 1, 5, 100, 2};
  ASSERT_EQ(words.size(), ParameterDescriptorList::wordCount(2));
  ParameterDescriptorList list(words.data());
  EXPECT_EQ(list.dataLength(), 105);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.parameter(0), (ParameterDescriptorList::Parameter{0, 5, 1}));
  EXPECT_TRUE(list.parameter(0).sendsValue());
  EXPECT_FALSE(list.parameter(1).sendsValue());
  EXPECT_TRUE((ParameterDescriptorList::Parameter{0, 1, 3}.sendsValue()));
  list.setParameter(1, {7, 8, 3});
  list.setDataLength(15);
  EXPECT_EQ(words, (std::vector<U2>{15, 2, 0, 5, 1, 7, 8, 3}));
}

}  // namespace
