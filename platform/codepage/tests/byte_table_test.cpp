// The single-byte table routines against the plain loop, and the conversion engine's converters
// made by one thread while others convert.

#include "platform/codepage/byte_table.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/codepage/code_page_converter.h"
#include "platform/codepage/code_page_table.h"
#include "platform/codepage/codepage_results.h"
#include "platform/text/iconv_open.h"

namespace {

using merl::codepage::ByteTable;
using merl::codepage::CodePage;
using merl::codepage::NamedTableRoutine;

struct PairTable {
  std::string name;
  const CodePage* from;
  const CodePage* to;
  ByteTable table;
};

// The table of every pair of single-byte code pages that iconv converts byte for byte, made
// once for the program.
const std::vector<PairTable>& everySingleBytePair() {
  static const std::vector<PairTable> pairs = [] {
    std::vector<PairTable> made;
    for (const CodePage& from : merl::codepage::codePages()) {
      for (const CodePage& to : merl::codepage::codePages()) {
        if (!from.singleByte || !to.singleByte || from.number == to.number) continue;
        iconv_t cd = merl::openIconv(to.iconvName, from.iconvName);
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        if (auto table = merl::codepage::makeByteTable(cd))
          made.push_back({std::to_string(from.number) + " to " + std::to_string(to.number), &from,
                          &to, *table});
        iconv_close(cd);
      }
    }
    return made;
  }();
  return pairs;
}

TEST(CodePageTable, EveryCodePageOpensByItsName) {
  for (const CodePage& page : merl::codepage::codePages()) {
    for (const auto& [to, from] :
         {std::pair{page.iconvName, "UTF-8"}, std::pair{"UTF-8", page.iconvName}}) {
      iconv_t cd = merl::openIconv(to, from);
      EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page.number << " " << page.iconvName;
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
  }
}

// Code pages glibc's iconv knows under other names only are opened through those (CP277 by a
// neutral alias, CP943 by its number among glibc's converters) and convert as the code pages
// do; other names pass as they stand.
TEST(CodePageTable, CodePagesGlibcKnowsUnderAnotherNameConvertAsThoseCodePages) {
  const struct {
    const char* name;
    std::string text;   // UTF-8
    std::string bytes;  // in the code page
  } cases[] = {
      {"CP277", "\u00C5\u00C6\u00D8\u00E6\u00E5\\#\u00F8", "\x5B\x7B\x7C\xC0\xD0\xE0\x4A\x6A"},
      {"CP943", "\u65E5\u672C\u8A9E\uFF71\uFF21", "\x93\xFA\x96\x7B\x8C\xEA\xB1\x82\x60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STRNE(merl::iconvName(c.name), c.name);
    for (const auto& [to, from, in, out] : {std::tuple{c.name, "UTF-8", c.text, c.bytes},
                                            std::tuple{"UTF-8", c.name, c.bytes, c.text}}) {
      iconv_t cd = merl::openIconv(to, from);
      ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
      std::string source = in, target(4 * in.size(), '\0');
      char* inPtr = source.data();
      char* outPtr = target.data();
      std::size_t inLeft = source.size(), outLeft = target.size();
      EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
      iconv_close(cd);
      target.resize(target.size() - outLeft);
      EXPECT_EQ(target, out);
    }
  }
  for (const char* name : {"CP037", "UTF-8"}) EXPECT_STREQ(merl::iconvName(name), name);
}

// The first pair whose table has (or has not) bytes without conversion.
const PairTable& pairWith(bool unmapped) {
  for (const PairTable& pair : everySingleBytePair())
    if (pair.table.hasUnmapped == unmapped) return pair;
  throw std::logic_error("no such pair");
}

// The routines other than the reference; none on a CPU without vector instructions.
std::vector<NamedTableRoutine> vectorRoutines() {
  auto all = merl::codepage::tableRoutines();
  return {all.begin() + 1, all.end()};
}

constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 64;

// A target between guard bytes, reused from run to run.
class GuardedTarget {
 public:
  // Runs the routine on `length` bytes at `source` into the target from `offset` on; false when
  // it wrote outside those bytes.
  bool run(const NamedTableRoutine& routine, const ByteTable& table, const unsigned char* source,
           std::size_t length, std::size_t offset, bool& seen) {
    bytes_.assign(kGuardBytes + offset + length + kGuardBytes, kGuard);
    seen = routine.routine(table, source, data(offset), length);
    auto guard = [](unsigned char byte) { return byte == kGuard; };
    return std::all_of(bytes_.begin(), bytes_.begin() + kGuardBytes + offset, guard) &&
           std::all_of(bytes_.end() - kGuardBytes, bytes_.end(), guard);
  }
  unsigned char* data(std::size_t offset) { return bytes_.data() + kGuardBytes + offset; }

 private:
  std::vector<unsigned char> bytes_;
};

TEST(ByteTable, TablesMarkExactlyTheBytesWithoutConversion) {
  const std::vector<PairTable>& pairs = everySingleBytePair();
  ASSERT_GT(pairs.size(), 500u) << "the single-byte code pages convert among each other";
  int withUnmapped = 0;
  for (const PairTable& pair : pairs) {
    SCOPED_TRACE(pair.name);
    iconv_t cd = merl::openIconv(pair.to->iconvName, pair.from->iconvName);
    for (unsigned byte = 0; byte < 256; ++byte) {
      char in = static_cast<char>(byte), out = 0;
      char* inp = &in;
      char* outp = &out;
      std::size_t inLeft = 1, outLeft = 1;
      const bool converts =
          iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1);
      if (converts) {
        EXPECT_EQ(pair.table.bytes[byte], static_cast<unsigned char>(out)) << byte;
        EXPECT_FALSE(pair.table.hasUnmapped && pair.table.bytes[byte] == pair.table.marker)
            << byte << " converts to the marker";
      } else {
        EXPECT_TRUE(pair.table.hasUnmapped) << byte;
        EXPECT_EQ(pair.table.bytes[byte], pair.table.marker) << byte;
      }
    }
    iconv_close(cd);
    withUnmapped += pair.table.hasUnmapped;
  }
  EXPECT_GT(withUnmapped, 0);
  EXPECT_LT(withUnmapped, static_cast<int>(pairs.size()));
}

bool markerIn(const unsigned char* bytes, std::size_t length, const ByteTable& table) {
  return std::memchr(bytes, table.marker, length) != nullptr;
}

// The vector routines against the plain loop, on windows of a text that holds every byte value.
class VectorRoutines : public ::testing::Test {
 public:
  VectorRoutines() {
    for (std::size_t i = 0; i < kText; ++i) text_[i] = static_cast<unsigned char>(i * 7);
  }

 protected:
  void SetUp() override {
    if (routines_.empty()) GTEST_SKIP() << "this CPU has no vector routine";
  }

  // The number of ways in which a routine's run on `length` bytes from `offset` on, into a
  // target at `targetOffset`, differs from the plain loop's: in the bytes, in the marker seen,
  // and in writing outside the target.
  int mismatches(const NamedTableRoutine& routine, const ByteTable& table, std::size_t offset,
                 std::size_t length, std::size_t targetOffset) {
    unsigned char expected[kText];
    const bool expectedSeen =
        merl::codepage::translatePlain(table, text_ + offset, expected, length);
    bool seen = false;
    return !target_.run(routine, table, text_ + offset, length, targetOffset, seen) +
           (std::memcmp(target_.data(targetOffset), expected, length) != 0) +
           (seen != expectedSeen);
  }

  // Every byte value, and again from 64 on: a window of 256 holds each value once.
  static constexpr std::size_t kText = 64 + 256;
  unsigned char text_[kText] = {};
  const std::vector<NamedTableRoutine> routines_ = vectorRoutines();
  GuardedTarget target_;
};

// Every byte value through every pair's table, from every alignment within a vector.
TEST_F(VectorRoutines, GiveThePlainLoopsBytesOnEveryPair) {
  for (const PairTable& pair : everySingleBytePair()) {
    for (const NamedTableRoutine& routine : routines_) {
      int failures = 0;
      for (std::size_t offset = 0; offset < 64; ++offset)
        failures += mismatches(routine, pair.table, offset, 256, 63 - offset);
      EXPECT_EQ(failures, 0) << pair.name << " " << routine.name;
    }
  }
}

// Every length up to 100 from every source and target alignment within a vector, through a
// table with bytes without conversion and one without such bytes.
TEST_F(VectorRoutines, GiveThePlainLoopsBytesAtEveryAlignmentAndLength) {
  for (const PairTable* pair : {&pairWith(true), &pairWith(false)}) {
    for (const NamedTableRoutine& routine : routines_) {
      int failures = 0;
      for (std::size_t offset = 0; offset < 64; ++offset)
        for (std::size_t length = 0; length <= 100; ++length)
          failures += mismatches(routine, pair->table, offset, length, (offset * 13 + length) % 64);
      EXPECT_EQ(failures, 0) << pair->name << " " << routine.name;
    }
  }
}

TEST(ByteTable, RoutinesOnOneMegabyteAndInPlace) {
  std::mt19937 random(56);
  std::vector<unsigned char> source((1 << 20) + 3);
  for (unsigned char& byte : source) byte = static_cast<unsigned char>(random());
  const NamedTableRoutine plain = merl::codepage::tableRoutines().front();
  GuardedTarget target;
  for (const PairTable* pair : {&pairWith(true), &pairWith(false)}) {
    SCOPED_TRACE(pair->name);
    // Bytes that convert, and a byte that does not last if the table has such bytes.
    std::vector<unsigned char> text = source;
    const ByteTable& table = pair->table;
    for (unsigned char& byte : text)
      while (table.hasUnmapped && table.bytes[byte] == table.marker) ++byte;
    int unmapped = 0;
    while (table.hasUnmapped && table.bytes[unmapped] != table.marker) ++unmapped;
    text.back() = static_cast<unsigned char>(unmapped);
    std::vector<unsigned char> expected(text.size());
    plain.routine(table, text.data(), expected.data(), text.size());
    for (const NamedTableRoutine& routine : merl::codepage::tableRoutines()) {
      SCOPED_TRACE(routine.name);
      for (std::size_t length : {text.size() - 3, text.size() - 2, text.size() - 1}) {
        bool seen = false;
        EXPECT_TRUE(target.run(routine, table, text.data() + 1, length, 3, seen));
        EXPECT_EQ(std::memcmp(target.data(3), expected.data() + 1, length), 0) << length;
        EXPECT_EQ(seen, markerIn(expected.data() + 1, length, table)) << length;
        if (table.hasUnmapped) {
          EXPECT_EQ(seen, length == text.size() - 1) << length;
        }
      }
      std::vector<unsigned char> inPlace = text;
      routine.routine(table, inPlace.data(), inPlace.data(), inPlace.size());
      EXPECT_EQ(inPlace, expected);
    }
  }
}

// Eight threads convert text of their own through two pairs while a ninth makes a converter for
// every other pair of single-byte code pages: every thread gets iconv's bytes.
TEST(CodePageConverter, ThreadsConvertWhileAnotherAddsPairs) {
  struct Job {
    std::uint32_t from, to;
    std::vector<unsigned char> text, expected;
  };
  auto makeJob = [](const PairTable& pair, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Job job{pair.from->number, pair.to->number, std::vector<unsigned char>(size), {}};
    for (unsigned char& byte : job.text) {
      do byte = static_cast<unsigned char>(random());
      while (pair.table.hasUnmapped && pair.table.bytes[byte] == pair.table.marker);
    }
    // The reference comes from iconv itself, not from a table.
    iconv_t cd = merl::openIconv(pair.to->iconvName, pair.from->iconvName);
    job.expected.resize(size);
    char* in = reinterpret_cast<char*>(job.text.data());
    char* out = reinterpret_cast<char*>(job.expected.data());
    std::size_t inLeft = size, outLeft = size;
    EXPECT_NE(iconv(cd, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    return job;
  };
  auto converts = [](const Job& job) {
    std::vector<unsigned char> target(job.text.size());
    merl::codepage::ConversionResult result;
    merl::codepage::convert(job.from, job.to, job.text.data(),
                            static_cast<std::uint32_t>(job.text.size()), target.data(),
                            static_cast<std::uint32_t>(target.size()), result);
    return result.code == CODEPAGE_OK && target == job.expected;
  };

  const std::vector<PairTable>& pairs = everySingleBytePair();
  auto pairOf = [&](std::uint32_t from, std::uint32_t to) {
    for (const PairTable& pair : pairs)
      if (pair.from->number == from && pair.to->number == to) return pair;
    ADD_FAILURE() << from << " to " << to;
    return pairs.front();
  };
  const PairTable busy[] = {pairOf(1252, 37), pairOf(1252, 273)};
  // Every ninth of the other pairs, made new while the eight convert.
  std::vector<Job> added;
  for (std::size_t i = 0; i < pairs.size(); i += 9)
    if (pairs[i].name != busy[0].name && pairs[i].name != busy[1].name)
      added.push_back(makeJob(pairs[i], 300, static_cast<unsigned>(i)));

  std::atomic<bool> adding{true};
  std::vector<int> failures(8, 0), rounds(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      const Job job = makeJob(busy[t % 2], 80 + 97 * t, static_cast<unsigned>(t));
      while (adding.load() || rounds[t] < 100) {
        failures[t] += !converts(job);
        ++rounds[t];
      }
    });
  }
  int addedFailures = 0;
  std::thread adder([&] {
    for (const Job& job : added) addedFailures += !converts(job);
    adding = false;
  });
  adder.join();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(addedFailures, 0);
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
