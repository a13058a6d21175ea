// The file information block: read from the binary form of file information, written in the
// host's order.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "request/ktxcreq.h"

namespace {

using Stream = std::string;

TEST(FileInformationBlock, ReadsTheItemsOfTheMaskInTheirOrder) {
  // Name, date 1999-12-31 23:59:58 (year CF 07), size 4096, record length 0x00010092 (its low 16
  // bits count), 'F', type, a further text, text.
  const Stream stream = Stream("MEMBER\0", 7) + Stream("\xcf\x07\x0c\x1f\x17\x3b\x3a\x00", 8) +
                        Stream("\x00\x10\x00\x00", 4) + Stream("\x92\x00\x01\x00", 4) + "F" +
                        Stream("RPG\0", 4) + Stream("skipped\0", 8) + Stream("Text\0", 5);
  FIB fib{};
  fib.date = 0xFFE00000;  // bits beside the fields stay
  EXPECT_EQ(AdeGetFIB(0xFE100000, stream.data(), &fib), stream.size());
  EXPECT_EQ(fib.date, 0xFFE00000 | (1999u * 512 + 12 * 32 + 31));
  EXPECT_EQ(fib.time, 23u * 4096 + 59 * 64 + 58);
  EXPECT_EQ(fib.size, 4096u);
  EXPECT_EQ(fib.recordLength, 0x92);
  EXPECT_EQ(fib.variableFormat, 0);
  EXPECT_STREQ(fib.name, "MEMBER");
  EXPECT_STREQ(fib.type, "RPG");
  EXPECT_STREQ(fib.text, "Text");
  EXPECT_EQ(fib.text, stream.data() + stream.size() - 5) << "texts point into the stream";

  // A year above 4095 keeps its low 12 bits; anything but 'F' is variable; mask 0 reads nothing.
  const Stream later = Stream("\x01\x10\x01\x01\x00\x00\x00\x00", 8) + "V";
  FIB other{};
  EXPECT_EQ(AdeGetFIB(0x90000000, later.data(), &other), 9u);
  EXPECT_EQ(other.date >> 9, 0x001u);  // 4097
  EXPECT_EQ(other.variableFormat, 1);
  const FIB before = other;
  EXPECT_EQ(AdeGetFIB(0, later.data(), &other), 0u);
  EXPECT_EQ(std::memcmp(&before, &other, sizeof other), 0);
}

TEST(FileInformationBlock, WritesBigEndianNumbersAndTheFormatAsAByte) {
  char type[] = "CBL";
  FIB fib{};
  fib.date = 1999u * 512 + 12 * 32 + 31;
  fib.time = 23u * 4096 + 59 * 64 + 58;
  fib.size = 4096;
  fib.recordLength = 92;
  fib.type = type;
  char out[64];
  std::memset(out, 0x55, sizeof out);
  ASSERT_EQ(AdePutFIB(0xFA100000, &fib, out, sizeof out), 8u + 4 + 4 + 1 + 4 + 1);
  // The spare byte of the date is left as it was; the name and the further text are not
  // written; a null text is one NUL.
  EXPECT_EQ(Stream(out, 22), Stream("\xcf\x07\x0c\x1f\x17\x3b\x3a\x55", 8) +
                                 Stream("\x00\x00\x10\x00\x00\x00\x00\x5c\x01", 9) +
                                 Stream("CBL\0\0", 5));

  struct Case {
    std::uint32_t mask;
    std::uint16_t capacity;
    std::uint32_t written;
  } cases[] = {
      {0x80000000, 7, 0},                       // the date needs 8 bytes
      {0x80000000, 8, 8},  {0x08000000, 3, 0},  // "CBL" and its NUL
      {0x02000000, 1, 1},                       // a null text: one NUL
      {0x00100000, 64, 0}, {0x04000000, 64, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdePutFIB(c.mask, &fib, out, c.capacity), c.written) << std::hex << c.mask;
  }
}

}  // namespace
