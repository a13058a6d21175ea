// The ADECB's image: every data field at its offset, pointer slots zero.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/request_protocol.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/members/member_stamp.h"

namespace merl::request {
namespace {

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a,
                                    const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Image = std::array<std::uint8_t, adecb_image::kSize>;

void expectBytes(const Image& image, std::size_t offset,
                 std::initializer_list<std::uint8_t> bytes) {
  std::size_t at = offset;
  for (std::uint8_t b : bytes) EXPECT_EQ(image[at++], b) << "offset " << at - 1;
}

ADECB filled() {
  ADECB a;
  a.channel = reinterpret_cast<IpcChannel*>(0x1234);
  a.openFlags = 0x0800C010;
  a.partSelector = 0x01020304;
  a.listOption = 0xA0B0C0D0;
  a.ioBuffer.resize(16);
  a.replyThreadId = 0x11223344;
  a.bufferedBytes = 0x0506;
  a.savedRequestLength = 0x0708;
  a.withFieldNames = 1;
  a.partNames = 1;
  a.cacheWrite = 1;
  a.opcode = 2;
  std::strcpy(a.server, "VSERV");
  std::strcpy(a.partName, "PART");
  a.shadowPath = "/c/x";
  std::memcpy(a.programName, "VDEOPEN   ", 10);
  a.spacePos = 0x100;
  a.spaceTotal = 0x200;
  a.pieceCount = 3;
  a.filterOn = 1;
  return a;
}

TEST(AdecbImage, EveryFieldStandsAtItsOffset) {
  ADECB a = filled();
  Image image;
  image.fill(0xEE);
  toImage(a, image);
  Image golden{};
  const std::uint8_t head[] = {
      0,    0,    0,    0,     // channel slot
      0x10, 0xC0, 0x00, 0x08,  // openFlags
      0x04, 0x03, 0x02, 0x01,  // partSelector
      0xD0, 0xC0, 0xB0, 0xA0,  // listOption
      0,    0,    0,    0,    0,   0, 0, 0, 0, 0, 0, 0,
      0,    0,    0,    0,     // reserved, ioBuffer, cacheWriter, localFile
      0x44, 0x33, 0x22, 0x11,  // replyThreadId (daemon path)
      0x06, 0x05, 0x08, 0x07,  // bufferedBytes, savedRequestLength
      1,    0,    0,    0,    1,   0, 0, 0, 1, 0, 0, 0,  // withFieldNames, partNames, cacheWrite
      2,                                                 // opcode
      'V',  'S',  'E',  'R',  'V', 0, 0, 0, 0,           // server
      'P',  'A',  'R',  'T'};
  std::memcpy(golden.data(), head, sizeof head);
  std::memcpy(golden.data() + 194, "/c/x", 4);
  std::memcpy(golden.data() + 470, "VDEOPEN   ", 10);
  const std::uint8_t tail[] = {0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1};
  std::memcpy(golden.data() + 480, tail, sizeof tail);
  EXPECT_EQ(image, golden);

  // A classic stream's slot 32 carries its editor document there: never a pointer in the image.
  std::memset(a.programName, 0, sizeof a.programName);
  toImage(a, image);
  expectBytes(image, 32, {0, 0, 0, 0});
}

TEST(AdecbImage, ApplyingAnImageLeavesPointersAlone) {
  ADECB source = filled();
  Image image;
  toImage(source, image);
  ADECB target;
  auto* channel = reinterpret_cast<IpcChannel*>(0x5678);
  target.channel = channel;
  target.typeFilter = static_cast<char*>(std::malloc(4));
  char* const filter = target.typeFilter;
  target.ioBuffer.resize(7);
  applyImage(image, target);
  EXPECT_EQ(target.channel, channel);
  EXPECT_EQ(target.typeFilter, filter);
  EXPECT_EQ(target.ioBuffer.size(), 7u);
  EXPECT_EQ(target.openFlags, 0x0800C010u);
  EXPECT_EQ(target.replyThreadId, 0x11223344u);
  EXPECT_STREQ(target.server, "VSERV");
  EXPECT_STREQ(target.partName, "PART");
  EXPECT_EQ(target.shadowPath, "/c/x");
  EXPECT_EQ(std::string(target.programName, 10), "VDEOPEN   ");
  EXPECT_EQ(target.pieceCount, 3u);
  EXPECT_EQ(target.filterOn, 1);

  // A server field without its NUL is cut at its last byte.
  std::memset(image.data() + 53, 'X', 9);
  applyImage(image, target);
  EXPECT_STREQ(target.server, "XXXXXXXX");
  std::free(target.typeFilter);
}

TEST(MemberStamp, OnlyAStampOfAtMost14BytesWithinTheAnswerIsCopied) {
  struct Case {
    std::vector<std::uint8_t> source;
    std::uint16_t rc;
    std::size_t consumed;
  } cases[] = {
      {{0, 2, 'a', 'b', 'x'}, kAdeOk, 4},
      {{0, 0}, kAdeOk, 2},
      {std::vector<std::uint8_t>{0, 14} + std::vector<std::uint8_t>(14, 'c'), kAdeOk, 16},
      {std::vector<std::uint8_t>{0, 15} + std::vector<std::uint8_t>(15, 'c'), kAdeBadStamp, 0},
      {{0x0F, 0x00, 'a'}, kAdeBadStamp, 0},  // a length of 3,840
      {{0, 3, 'a', 'b'}, kAdeBadStamp, 0},   // not all received
      {{0}, kAdeBadStamp, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t stamp[kMemberStampSize + 1];
    std::memset(stamp, 0xEE, sizeof stamp);
    std::size_t consumed = 0;
    EXPECT_EQ(copyMemberStamp(c.source, stamp, &consumed), c.rc) << c.source.size();
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(stamp[kMemberStampSize], 0xEE);  // never past the area
    if (c.rc == kAdeOk) {
      EXPECT_EQ(std::memcmp(stamp, c.source.data(), c.consumed), 0);
    }
  }
}

}  // namespace
}  // namespace merl::request
