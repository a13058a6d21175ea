// The run-length coding of text records: the coder's examples, a property over random records
// against an independent model, and decoding of malformed input bounded by input and target.

#include "request/streams/transfer/run_length.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace merl::request {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes compress(const Bytes& in) {
  Bytes out(rleCompressedSize(in.size()));
  out.resize(rleCompress(in, out));
  return out;
}

Bytes expand(const Bytes& in, std::size_t room, bool* whole) {
  Bytes out(room);
  out.resize(rleExpand(in, out, whole));
  return out;
}

// The coder written plainly, apart from the library's.
Bytes modelCompress(const Bytes& in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t n = 1;
    if (in[i] >= 0x80) {
      out.insert(out.end(), {0x81, in[i++]});
      continue;
    }
    while (i + n < in.size() && in[i + n] == in[i] && n < 127) ++n;
    if (n > 1) out.push_back(static_cast<std::uint8_t>(0x80 + n));
    out.push_back(in[i]);
    i += n;
  }
  return out;
}

TEST(RunLength, TheCodersExamples) {
  const Bytes run130(130, 0x40);
  struct Case {
    Bytes plain;
    Bytes coded;
  } cases[] = {
      {{0x40, 0x40, 0x40, 0xC1, 0x41}, {0x83, 0x40, 0x81, 0xC1, 0x41}},
      {run130, {0xFF, 0x40, 0x83, 0x40}},
      {{}, {}},
      {{0x40, 0x41}, {0x40, 0x41}},
      {{0xC1, 0xC1}, {0x81, 0xC1, 0x81, 0xC1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compress(c.plain), c.coded);
    bool whole = false;
    EXPECT_EQ(expand(c.coded, 4096, &whole), c.plain);
    EXPECT_TRUE(whole);
  }
  bool whole = false;
  EXPECT_EQ(expand({0x80, 0x40, 0x41}, 16, &whole), Bytes{0x41}) << "0x80 stands for nothing";
  EXPECT_TRUE(whole);
}

TEST(RunLength, RandomRecordsOfEveryByteCodeAsTheModelAndComeBack) {
  std::mt19937 random(27);
  for (int i = 0; i < 2000; ++i) {
    const std::size_t size = random() % 4097;
    Bytes record(size);
    // Few distinct values make runs, of every length up to past 127.
    const unsigned spread = i % 3 == 0 ? 256 : (i % 3 == 1 ? 3 : 1);
    const std::uint8_t base = static_cast<std::uint8_t>(random());
    for (auto& b : record) b = static_cast<std::uint8_t>(base + random() % spread);
    const Bytes coded = compress(record);
    ASSERT_EQ(coded, modelCompress(record));
    ASSERT_LE(coded.size(), 2 * record.size());
    bool whole = false;
    ASSERT_EQ(expand(coded, 4096, &whole), record);
    ASSERT_TRUE(whole);
  }
}

TEST(RunLength, MalformedInputStopsAtTheEndOfInputAndTarget) {
  struct Case {
    Bytes coded;
    std::size_t room;
    Bytes expected;
  } cases[] = {
      {{0x41, 0x85}, 16, {0x41}},                         // a control byte with nothing to repeat
      {{0xFF, 0x40, 0xFF, 0x40}, 200, Bytes(200, 0x40)},  // 254 bytes into 200
      {{0x41, 0x42, 0x43}, 2, {0x41, 0x42}},
      {{0x83, 0x40}, 0, {}},
  };
  for (const Case& c : cases) {
    bool whole = true;
    EXPECT_EQ(expand(c.coded, c.room, &whole), c.expected);
    EXPECT_FALSE(whole);
  }
  // 4096 bytes of input standing for 127 times as much fill exactly the target.
  Bytes bomb;
  for (int i = 0; i < 2048; ++i) bomb.insert(bomb.end(), {0xFF, 0x40});
  bool whole = true;
  EXPECT_EQ(expand(bomb, 4096, &whole), Bytes(4096, 0x40));
  EXPECT_FALSE(whole);
}

}  // namespace
}  // namespace merl::request
