#include "platform/text/iconv_open.h"
#include "daemon/text/host_text.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <openssl/sha.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/signature_scramble.h"
#include "daemon/text/host_text_tables.h"
#include "daemon/text/record_scramble.h"

namespace {

using merl::daemon::kAsciiToEbcdic;
using merl::daemon::kEbcdicToAscii;

std::string sha256Hex(const merl::daemon::ByteTable& table) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(table.data(), table.size(), digest);
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

TEST(HostTextTables, MatchTheirPublishedDigests) {
  EXPECT_EQ(sha256Hex(kEbcdicToAscii),
            "e8b9c520a5f6489c0d2b9f21932129702c8d2992e6fe07b15ddf988c16f2d8d7");
  EXPECT_EQ(sha256Hex(kAsciiToEbcdic),
            "584d5be4a2ae484b54f36b81a12eb132bf1c3e94d04407d5a4081d2daa8be09e");
}

// The EBCDIC byte of one ASCII character in CCSID 37, by the C library's converter.
unsigned char ccsid37(unsigned char ascii) {
  iconv_t cd = merl::openIconv("CP037", "CP819");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in = static_cast<char>(ascii);
  char out = 0;
  char* inPtr = &in;
  char* outPtr = &out;
  std::size_t inLeft = 1, outLeft = 1;
  EXPECT_EQ(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), 0u);
  iconv_close(cd);
  return static_cast<unsigned char>(out);
}

TEST(HostTextTables, PrintableAsciiIsCcsid37ExceptTheCircumflex) {
  std::vector<unsigned char> differing;
  for (unsigned a = 0x20; a <= 0x7E; ++a) {
    const unsigned char e = ccsid37(static_cast<unsigned char>(a));
    if (kAsciiToEbcdic[a] != e || kEbcdicToAscii[e] != a) differing.push_back(a);
  }
  EXPECT_EQ(differing, std::vector<unsigned char>{'^'});
  EXPECT_EQ(kAsciiToEbcdic['^'], 0x5F);
  EXPECT_EQ(kEbcdicToAscii[0x5F], '^');
}

TEST(HostTextTables, SeveralEbcdicBytesShareOneAsciiCharacter) {
  const struct {
    unsigned char ebcdic;
    unsigned char ascii;
  } shared[] = {{0x15, 0x0A}, {0x25, 0x0A}, {0xAD, '['}, {0xBA, '['}, {0xBB, ']'}, {0xBD, ']'}};
  for (const auto& s : shared) EXPECT_EQ(kEbcdicToAscii[s.ebcdic], s.ascii) << int{s.ebcdic};
  EXPECT_EQ(kAsciiToEbcdic[0x0A], 0x15);
  EXPECT_EQ(kAsciiToEbcdic['['], 0xBA);
  EXPECT_EQ(kAsciiToEbcdic[']'], 0xBB);
}

TEST(HostText, ConvertsInPlaceOnlyTheGivenLength) {
  unsigned char text[] = {0xC1, 0x81, 0xF1, 0x40, 0xC1};
  ipEbcdicToAscii(text, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), 5), "Aa1 \xC1");
  ipAsciiToEbcdic(text, 0);
  ipAsciiToEbcdic(text, -3);
  EXPECT_EQ(text[0], 'A');
  ipAsciiToEbcdic(text, 4);
  EXPECT_EQ(text[0], 0xC1);
  EXPECT_EQ(text[3], 0x40);
}

TEST(HostText, SignatureFieldConvertsUpToItsZeroAndNeverPastItsSixteenBytes) {
  // Two fields side by side: "AB" and a field of 16 characters without a zero byte.
  unsigned char fields[2 * kSigFieldLength + 1] = {0xC1, 0xC2, 0x00, 0xC3};
  std::memset(fields + kSigFieldLength, 0xC4, kSigFieldLength);  // 16 x 'D', then a zero
  ipCvtSigField(reinterpret_cast<char*>(fields));
  EXPECT_STREQ(reinterpret_cast<char*>(fields), "AB");
  EXPECT_EQ(fields[3], 0xC3) << "bytes after the zero stay EBCDIC";

  unsigned char unterminated[kSigFieldLength + 4];
  std::memset(unterminated, 0xC4, sizeof unterminated);
  ipCvtSigField(reinterpret_cast<char*>(unterminated));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(unterminated), kSigFieldLength),
            std::string(kSigFieldLength, 'D'));
  EXPECT_EQ(unterminated[kSigFieldLength], 0xC4) << "the next field is not touched";
}

std::vector<unsigned char> ebcdic(const std::string& ascii) {
  std::vector<unsigned char> bytes(ascii.begin(), ascii.end());
  ipAsciiToEbcdic(bytes.data(), static_cast<int>(bytes.size()));
  return bytes;
}

TEST(HostText, HostFieldGivesItsFirstWordInUpperCase) {
  const std::string longWord = std::string(600, 'x');
  const struct {
    std::string field;
    int length;
    std::string word;
  } cases[] = {
      {"  ABC DEF", 9, "ABC"},
      {"         ", 9, ""},
      {"strmerl ", 8, "STRMERL"},
      {std::string("AB\0CD", 5), 5, "AB"},
      {"ABCDEF", 3, "ABC"},
      {"ABC", 0, ""},
      {"ABC", -1, ""},
      {longWord, 600, std::string(512, 'X')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field.substr(0, 20));
    std::vector<char> target(600 + 1, '#');
    const auto source = ebcdic(c.field);
    ipCvtHostField(target.data(), source.data(), c.length);
    EXPECT_EQ(std::string(target.data()), c.word);
  }
}

TEST(HostText, UpperCasesLettersOnlyAndSwapsBytes) {
  char text[] = "ipServerInit-bind 1: \xE4";
  EXPECT_EQ(ipStrUpper(text), text);
  EXPECT_STREQ(text, "IPSERVERINIT-BIND 1: \xE4");
  EXPECT_EQ(ipSwap16(0x1234), 0x3412);
  EXPECT_EQ(ipSwap16(0x00FF), 0xFF00);
}

TEST(RecordScramble, GoldenRecordScramblesAndUnscrambles) {
  auto record = merl::daemon::kScrambleGoldenPlain;
  ipScramble(record.data(), static_cast<int>(record.size()));
  EXPECT_EQ(record, merl::daemon::kScrambleGoldenScrambled);
  ipUnscramble(record.data(), static_cast<int>(record.size()));
  EXPECT_EQ(record, merl::daemon::kScrambleGoldenPlain);
}

TEST(RecordScramble, RoundTripsAnyLength) {
  std::mt19937 random(30);
  for (int round = 0; round < 200; ++round) {
    const int length = std::uniform_int_distribution<int>(1, 600)(random);
    std::vector<unsigned char> original(static_cast<std::size_t>(length));
    for (auto& byte : original) byte = static_cast<unsigned char>(random());
    auto buffer = original;
    ipScramble(buffer.data(), length);
    if (length > 1) {
      EXPECT_NE(buffer, original) << length;
    }
    ipUnscramble(buffer.data(), length);
    ASSERT_EQ(buffer, original) << length;
  }
}

TEST(RecordScramble, LengthsBelowOneLeaveTheBufferAndOneByteIsOnlyMasked) {
  unsigned char buffer[] = {0x11, 0x22};
  for (int length : {0, -1, -275}) {
    ipScramble(buffer, length);
    ipUnscramble(buffer, length);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[1], 0x22);
  }
  ipScramble(buffer, 1);
  EXPECT_EQ(buffer[0], 0x11 ^ merl::daemon::scrambleMask(0));
  EXPECT_EQ(buffer[1], 0x22);
  ipUnscramble(buffer, 1);
  EXPECT_EQ(buffer[0], 0x11);
}

TEST(RecordScramble, MaskTakesEveryValueOnceInABlockOf256) {
  std::array<int, 256> seen{};
  for (std::size_t i = 256; i < 512; ++i) ++seen[merl::daemon::scrambleMask(i)];
  for (int count : seen) EXPECT_EQ(count, 1);
}

}  // namespace
