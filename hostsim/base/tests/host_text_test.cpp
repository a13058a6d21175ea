#include "hostsim/base/host_text.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <numeric>

#include "platform/text/iconv_open.h"

namespace merl::hostsim {
namespace {

std::array<std::uint8_t, 256> allBytes() {
  std::array<std::uint8_t, 256> b{};
  std::iota(b.begin(), b.end(), 0);
  return b;
}

TEST(HostText, EveryCcsidServedOpensByItsName) {
  int served = 0;
  for (std::uint32_t ccsid = 1; ccsid <= 65535; ++ccsid) {
    const char* name = iconvNameOf(ccsid);
    if (name == nullptr) continue;
    ++served;
    for (const auto& [to, from] : {std::pair{name, "UTF-8"}, std::pair{"UTF-8", name}}) {
      iconv_t cd = merl::openIconv(to, from);
      EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << ccsid << " " << name;
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  }
  EXPECT_GT(served, 0);
}

TEST(ConversionTable, MapsEachByteOnItsOwn) {
  auto in = allBytes();
  auto t37to500 = conversionTable(37, 500, in);
  ASSERT_TRUE(t37to500);
  EXPECT_EQ((*t37to500)[0x5A], 0x4F);  // '!'
  EXPECT_EQ((*t37to500)[0xBA], 0x4A);  // '['
  EXPECT_EQ((*t37to500)[0xC1], 0xC1);  // 'A'
  EXPECT_EQ((*t37to500)[0x40], 0x40);  // blank

  auto t37to819 = conversionTable(37, 819, in);
  ASSERT_TRUE(t37to819);
  EXPECT_EQ((*t37to819)[0xC1], 'A');
  EXPECT_EQ((*t37to819)[0x40], ' ');

  // CP1252 has no character for 0x81: it becomes the EBCDIC substitute, and its neighbours
  // keep their places.
  auto t1252to37 = conversionTable(1252, 37, in);
  ASSERT_TRUE(t1252to37);
  EXPECT_EQ((*t1252to37)[0x81], 0x3F);
  EXPECT_EQ((*t1252to37)[0x41], 0xC1);
  EXPECT_EQ((*t1252to37)[0x82], fromUtf8("\u201a", 37).at(0));

  auto identity = conversionTable(37, 37, in);
  ASSERT_TRUE(identity);
  EXPECT_EQ(*identity, in);

  EXPECT_FALSE(conversionTable(37, 1208, in));
  EXPECT_FALSE(conversionTable(4711, 37, in));
}

TEST(HostText, FixedFieldsArePaddedWithTheCcsidsBlankAndCut) {
  EXPECT_EQ(fixedField("AB", 4, 37), (std::vector<std::uint8_t>{0xC1, 0xC2, 0x40, 0x40}));
  EXPECT_EQ(fixedField("ABCDE", 3, 819), (std::vector<std::uint8_t>{'A', 'B', 'C'}));
  EXPECT_EQ(fixedField("A", 2, 819), (std::vector<std::uint8_t>{'A', ' '}));
  std::vector<std::uint8_t> field{0xC1, 0x40, 0xC2, 0x40, 0x40};
  EXPECT_EQ(fieldText(field, 37), "A B");
  EXPECT_THROW(toUtf8(field, 1208), std::invalid_argument);
}

TEST(HostText, ADoubleByteRunAtTheEndOfATextIsClosed) {
  // U+FF21 (fullwidth A) is 42 C1 in the double-byte half of CCSID 5035.
  EXPECT_EQ(fromUtf8("X\uFF21", 5035), (std::vector<std::uint8_t>{0xE7, 0x0E, 0x42, 0xC1, 0x0F}));
  EXPECT_EQ(fromUtf8("\uFF21X", 5035), (std::vector<std::uint8_t>{0x0E, 0x42, 0xC1, 0x0F, 0xE7}));
  EXPECT_EQ(toUtf8(fromUtf8("\uFF21", 5035), 5035), "\uFF21");
}

}  // namespace
}  // namespace merl::hostsim
