// The blocks of the user messages read from bytes: every field where its layout puts it, and
// every block that does not hold what its fields promise refused.

#include "daemon/window/request_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using merl::daemon::BlockFault;
using Bytes = std::vector<std::uint8_t>;
namespace blocks = merl::daemonblocks;

// A request block of `size` bytes (at least the header) with the data length field n and the
// alias written as its 9 bytes.
Bytes requestBlock(std::size_t size, std::uint16_t n,
                   const std::string& alias = std::string("SRVA\0", 5)) {
  Bytes block(size, 0);
  std::memcpy(block.data() + 53, alias.data(), std::min<std::size_t>(alias.size(), 9));
  if (size >= 507) {
    block[505] = static_cast<std::uint8_t>(n);
    block[506] = static_cast<std::uint8_t>(n >> 8);
  }
  return block;
}

TEST(RequestBlocks, AdecbFieldsComeFromTheirOffsets) {
  Bytes block = requestBlock(517, 0);
  const std::uint32_t threadId = 0x01020304;
  std::memcpy(block.data() + 32, &threadId, 4);
  block[52] = 12;
  std::memcpy(block.data() + 470, "VDEOPEN   ", 10);
  block[480] = 'X';  // the next field is not part of the program name
  const auto fields = merl::daemon::readAdecb(block);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->replyThreadId, threadId);
  EXPECT_EQ(fields->opcode, 12);
  EXPECT_EQ(fields->alias, "SRVA");
  EXPECT_TRUE(fields->aliasTerminated);
  EXPECT_EQ(fields->programName, "VDEOPEN   ");

  std::memcpy(block.data() + 470, "VDE\0PEN   ", 10);
  EXPECT_EQ(merl::daemon::readAdecb(block)->programName, "VDE");
  EXPECT_FALSE(merl::daemon::readAdecb(Bytes(block.begin(), block.begin() + 504)));
}

TEST(RequestBlocks, RequestBlocksAreCheckedAgainstTheirLength) {
  struct Case {
    const char* what;
    Bytes block;
    BlockFault fault;
    std::size_t size;
  };
  const Case cases[] = {
      {"n 0 in 517 bytes", requestBlock(517, 0), BlockFault::kNone, 517},
      {"a block larger than its request", requestBlock(600, 10), BlockFault::kNone, 527},
      {"n at the limit", requestBlock(517 + 1273, 1273), BlockFault::kNone, 1790},
      {"one byte over the limit", requestBlock(517 + 1274, 1274), BlockFault::kDataTooLong, 0},
      {"n 65,019", requestBlock(517, 65019), BlockFault::kDataTooLong, 0},
      {"shorter than its data", requestBlock(517 + 50, 100), BlockFault::kShorterThanData, 0},
      {"option cut short", requestBlock(517 + 99, 100), BlockFault::kShorterThanData, 0},
      {"shorter than the header", requestBlock(516, 0), BlockFault::kShort, 0},
      {"no room for the image", requestBlock(100, 0), BlockFault::kShort, 0},
      {"alias of 9 characters", requestBlock(517, 0, "ALIAS1234"), BlockFault::kAliasUnterminated,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto request = merl::daemon::readRequestBlock(c.block);
    EXPECT_EQ(request.fault, c.fault);
    if (c.fault == BlockFault::kNone) {
      EXPECT_EQ(request.size(), c.size);
    }
    EXPECT_FALSE(
        merl::daemon::describeFault(request.fault, c.block.size(), request.dataLength).empty());
  }
  const auto unterminated = merl::daemon::readRequestBlock(requestBlock(517, 0, "ALIAS1234"));
  EXPECT_EQ(unterminated.adecb->alias, "ALIAS123");
  EXPECT_FALSE(unterminated.adecb->aliasTerminated);
}

TEST(RequestBlocks, PutBlocksHoldAWholePiece) {
  EXPECT_EQ(merl::daemon::readPutBlock(requestBlock(blocks::kPutBlockSize, 0)).fault,
            BlockFault::kNone);
  EXPECT_EQ(merl::daemon::readPutBlock(requestBlock(blocks::kPutBlockSize - 1, 0)).fault,
            BlockFault::kShort);
  EXPECT_EQ(merl::daemon::readPutBlock(requestBlock(blocks::kPutBlockSize, 0, "ALIAS1234")).fault,
            BlockFault::kAliasUnterminated);
}

TEST(RequestBlocks, AliasBlockHoldsAtMostEightCharactersAndTheirNul) {
  const auto alias = [](const std::string& bytes) {
    return merl::daemon::readAliasBlock(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  };
  EXPECT_EQ(alias(std::string("SRVA\0\0\0\0\0", 9)), "SRVA");
  EXPECT_EQ(alias(std::string("ALIAS123\0", 9)), "ALIAS123");
  EXPECT_EQ(alias(std::string("AB\0", 3)), "AB");
  EXPECT_EQ(alias(std::string("ALIAS1234\0", 10)), std::nullopt);
  EXPECT_EQ(alias("ABC"), std::nullopt);
  EXPECT_EQ(alias(""), std::nullopt);
}

}  // namespace
