// The classic path's translation (AdeXlate, the converters, the fixed tables), run once without
// the national-language library HLKNL and once with it (MERL_LIBPATH names its directory).
// Each converter is made once per (workstation code page, host CCSID) and process, so tests that
// need a converter of their own use a pair no other test uses.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "request/ktxcreq.h"
#include "request/streams/translation/ccsid_converter.h"
#include "request/streams/transport/request_framing.h"
#include "request/testing/translation_fixture.h"

namespace {

using merl::request::converterFor;
using merl::request::testing::bytes;
using merl::request::testing::hlknlInstalled;
using merl::request::testing::iconvText;
using merl::request::testing::xcbFor;

constexpr uint16_t kFromHost = 1;
constexpr uint16_t kToHost = 0;

struct Result {
  uint16_t rc;
  std::string text;  // the target's bytes up to the out-length
  uint16_t outLength;
};

// Translates `text` into a target that holds `text` and its NUL, filled with 'x' beforehand.
Result xlate(uint16_t flags, const std::string& text, XCB xcb, int16_t length = -2) {
  std::string target(text.size() + 1, 'x');
  uint16_t outLength = 0xAAAA;
  if (length == -2) length = static_cast<int16_t>(text.size());
  const uint16_t rc = AdeXlate(flags, text.c_str(), target.data(), length, &outLength, &xcb);
  return {rc, target.substr(0, rc == 0 || outLength <= text.size() ? outLength : 0), outLength};
}

// Sets an environment variable for the test's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

 private:
  const char* name_;
  std::string old_;
};

class TableMode : public ::testing::Test {
 protected:
  void SetUp() override {
    if (hlknlInstalled()) GTEST_SKIP() << "the fixed tables serve only without HLKNL";
  }
};

class WithHlknl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hlknlInstalled()) GTEST_SKIP() << "needs HLKNL on MERL_LIBPATH";
  }
};

TEST_F(TableMode, EveryByteComesBackButTheAliases) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::set<int> hostAliases = {0x25, 0xAD, 0xBD};
  const std::set<int> pcAliases = {0xB4, 0x8D, 0xD9};
  for (bool hostFirst : {true, false}) {
    SCOPED_TRACE(hostFirst ? "host first" : "workstation first");
    const Result there = xlate(hostFirst ? kFromHost : kToHost, all, xcbFor(1252, 37));
    ASSERT_EQ(there.rc, 0);
    ASSERT_EQ(there.outLength, 256);
    EXPECT_EQ(std::set<char>(there.text.begin(), there.text.end()).size(), 253u);
    const Result back = xlate(hostFirst ? kToHost : kFromHost, there.text, xcbFor(1252, 37));
    ASSERT_EQ(back.rc, 0);
    const std::set<int>& aliases = hostFirst ? hostAliases : pcAliases;
    for (int b = 0; b < 256; ++b) {
      if (aliases.count(b)) continue;
      EXPECT_EQ(back.text[b], static_cast<char>(b)) << "byte " << b;
    }
  }
}

TEST_F(TableMode, TextFollowsCcsid37ButCaretAndLineFeed) {
  for (int c = 0x20; c < 0x7F; ++c) {
    if (c == '^') continue;
    const std::string pc(1, static_cast<char>(c));
    EXPECT_EQ(xlate(kToHost, pc, xcbFor(1252, 37)).text, iconvText("CP819", "CP037", pc))
        << "character " << pc;
  }
  struct Case {
    uint16_t flags;
    std::string in, out;
  };
  const Case cases[] = {
      {kToHost, "^", "\x5F"},        {kFromHost, "\x5F", "^"},
      {kToHost, "\n", "\x15"},       {kFromHost, "\x15", "\n"},
      {kFromHost, "\x25", "\n"},     {kFromHost, "\xC1", "A"},
      {kFromHost, "\xAD\xBD", "[]"}, {kToHost, "[]\x8D\xD9", "\xBA\xBB\xBA\xBB"},
  };
  for (const Case& c : cases) EXPECT_EQ(xlate(c.flags, c.in, xcbFor(1252, 37)).text, c.out) << c.in;
}

TEST_F(TableMode, ConvertersAreTableConverters) {
  int error = -1;
  // Converters live as long as the process.
  static CcsidConverter* const converter = CvtCreate(850, 273, &error);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(converter->tableMode, 1u);
  EXPECT_EQ(converter->workstationCp, 850u);
  EXPECT_EQ(converter->hostCcsid, 273u);
  EXPECT_EQ(converter->dbcs, 0u);

  // At most 32,768 bytes convert in one call; the length tells.
  std::string text(40000, '\xC1'), target(40000, 'x');
  int length = 40000;
  EXPECT_EQ(CvtConvert(converter, text.data(), target.data(), &length, 0), 1);
  EXPECT_EQ(length, 32768);
  EXPECT_EQ(target.find_first_not_of('A'), 32768u);
  length = 0;
  EXPECT_EQ(CvtConvert(converter, text.data(), target.data(), &length, 0), 1);
  EXPECT_EQ(CvtConvert(nullptr, text.data(), target.data(), &length, 0), 0);
}

TEST(AdeXlate, DirectionLengthAndTermination) {
  const XCB xcb = xcbFor(1252, 37);
  struct Case {
    const char* what;
    uint16_t flags;
    std::string in;
    int16_t length;
    uint16_t rc;
    std::string target;  // the whole target afterwards: the text's room and one byte more
  };
  const Case cases[] = {
      {"from host", 1, "\xC1\xC2", 2, 0, "ABx"},
      {"bit 0 alone decides: 3", 3, "\xC1\xC2", 2, 0, "ABx"},
      {"bit 0 alone decides: 7", 7, "\xC1\xC2", 2, 0, "ABx"},
      {"bit 0 alone decides: 2", 2, "AB", 2, 0, "\xC1\xC2x"},
      {"to host", 0, "AB", 2, 0, "\xC1\xC2x"},
      {"NUL-terminated gets its NUL", 0, "AB", -1, 0, std::string("\xC1\xC2\0", 3)},
      {"empty", 1, "", 0, 0, "x"},
      {"empty NUL-terminated", 1, "", -1, 0, std::string("\0", 1)},
      {"a negative length but -1", 1, "AB", -2, 328, "xxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string target(c.in.size() + 1, 'x');
    uint16_t outLength = 0xAAAA;
    XCB copy = xcb;
    EXPECT_EQ(AdeXlate(c.flags, c.in.c_str(), target.data(), c.length, &outLength, &copy), c.rc);
    EXPECT_EQ(target, c.target);
    if (c.rc == 0) {
      EXPECT_EQ(outLength, c.in.size());
    }
  }
}

TEST(AdeXlate, ConvertsEvenWhenHostCcsidIsTheWorkstationPage) {
  EXPECT_EQ(xlate(kToHost, "A", xcbFor(37, 37)).text, "\xC1");
}

TEST(AdeXlate, FieldsTranslateInPlace) {
  XCB xcb = xcbFor(1252, 37);
  char field[] = "Hello, world";
  ASSERT_EQ(adeXlateInPlace0(field, 12, &xcb), 0);
  EXPECT_EQ(std::string(field), iconvText("CP819", "CP037", "Hello, world"));
  ASSERT_EQ(adeXlateInPlace1(field, 12, &xcb), 0);
  EXPECT_EQ(std::string(field), "Hello, world");
}

TEST(AdeXlate, LongTextIsCutAt32768) {
  const std::string text(40000, 'A');
  std::string target(40001, 'x');
  uint16_t outLength = 0;
  XCB xcb = xcbFor(1252, 37);
  ASSERT_EQ(AdeXlate(kToHost, text.c_str(), target.data(), -1, &outLength, &xcb), 0);
  EXPECT_EQ(outLength, 32768);
  EXPECT_EQ(target.find_first_not_of('\xC1'), 32768u);
  EXPECT_EQ(target[32768], '\0');
}

TEST(AdeXlate, ThreadsAskingAtOnceShareOneConverter) {
  std::vector<CcsidConverter*> seen(8);
  std::vector<std::string> texts(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      texts[i] = xlate(kToHost, "ABC", xcbFor(1252, 500)).text;
      seen[i] = converterFor(1252, 500);
    });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(texts[i], "\xC1\xC2\xC3");
  }
}

TEST_F(WithHlknl, DoubleByteTextKeepsItsHostLength) {
  ScopedEnv ansi("MERL_ANSI_CODEPAGE", "932");
  const XCB xcb = xcbFor(932, 930);
  // A letter, a double-byte run of one character, a letter: the markers stand where the shift
  // characters stood, so both sides have 6 bytes.
  const std::string host = bytes({0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xC2});
  const std::string pc = bytes({'A', 0x1E, 0x82, 0xA0, 0x1F, 'B'});
  const Result in = xlate(kFromHost, host, xcb);
  EXPECT_EQ(in.rc, 0);
  EXPECT_EQ(in.text, pc);
  const Result out = xlate(kToHost, pc, xcb);
  EXPECT_EQ(out.rc, 0);
  EXPECT_EQ(out.text, host);

  const CcsidConverter* converter = converterFor(932, 930);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->tableMode, 0u);
  EXPECT_EQ(converter->dbcs, 1u);
  EXPECT_EQ(converter->workstationCp, 932u);
  EXPECT_EQ(converter->ansiCp, 932u);
  EXPECT_EQ(converter->hostCp, 930u);
}

TEST_F(WithHlknl, TextThatGrowsBeyondTheTargetIsRefused) {
  ScopedEnv ansi("MERL_ANSI_CODEPAGE", "932");
  // Without markers the converter supplies the shift characters: 2 bytes become 4.
  const Result r = xlate(kToHost, bytes({0x82, 0xA0}), xcbFor(943, 930));
  EXPECT_EQ(r.rc, 328);
  EXPECT_EQ(r.outLength, 0);
  EXPECT_EQ(r.text, "");
}

TEST_F(WithHlknl, PlainDoubleByteTextWithRoomGetsItsShiftCharacters) {
  ScopedEnv ansi("MERL_ANSI_CODEPAGE", "932");
  XCB xcb = xcbFor(932, 5035);
  const std::string host = bytes({0xC1, 0x0E, 0x44, 0x81, 0x0F, 0xC2});
  // The request builders tell the classic translator their room: the text with its markers and
  // the text without them become the same host text.
  for (const std::string& pc :
       {bytes({'A', 0x82, 0xA0, 'B'}), bytes({'A', 0x1E, 0x82, 0xA0, 0x1F, 'B'})}) {
    std::string target(16, 'x');
    std::size_t produced = 0;
    EXPECT_EQ(merl::request::translateInto(merl::request::kClassicPolicy, kToHost, pc, target, &xcb,
                                           &produced),
              0);
    EXPECT_EQ(target.substr(0, produced), host) << ::testing::PrintToString(pc);
  }
}

TEST_F(WithHlknl, DoubleBytePairWithoutConverterGetsNoMarkers) {
  // 874 is a double-byte workstation page that HLKNL cannot convert: the tables take over, and
  // host text in place keeps its length.
  ScopedEnv ansi("MERL_ANSI_CODEPAGE", "874");
  XCB xcb = xcbFor(874, 37);
  char field[] = "\xC1\x0E\x44\x81\x0F\xC2";
  EXPECT_EQ(adeXlateInPlace1(field, 6, &xcb), 0);
  EXPECT_EQ(field[0], 'A');
  EXPECT_EQ(field[5], 'B');
  EXPECT_EQ(field[6], '\0');
  const CcsidConverter* converter = converterFor(874, 37);
  EXPECT_EQ(converter->tableMode, 1u);
  EXPECT_EQ(converter->dbcs, 1u);
}

TEST_F(WithHlknl, EachHostCcsidConvertsWithItsOwnTable) {
  const std::string text = "\xC4@[";  // Ä@[ in code page 1252
  EXPECT_EQ(xlate(kToHost, text, xcbFor(1252, 37)).text, iconvText("CP1252", "CP037", text));
  EXPECT_EQ(xlate(kToHost, text, xcbFor(1252, 273)).text, iconvText("CP1252", "CP273", text));
  EXPECT_NE(iconvText("CP1252", "CP037", text), iconvText("CP1252", "CP273", text));
}

TEST_F(WithHlknl, WorkstationSideIsTheAnsiCodePage) {
  // The connection says 850, but the workstation's code page (1252) is what converts: Ä is 0xC4.
  EXPECT_EQ(xlate(kToHost, "\xC4", xcbFor(850, 37)).text, iconvText("CP1252", "CP037", "\xC4"));
  const CcsidConverter* converter = converterFor(850, 37);
  EXPECT_EQ(converter->workstationCp, 1252u);
  EXPECT_EQ(converter->tableMode, 0u);
}

TEST_F(WithHlknl, UnknownCcsidConvertsAsCcsid37) {
  EXPECT_EQ(xlate(kToHost, "A[", xcbFor(1252, 64999)).text, "\xC1\xBA");
  EXPECT_EQ(converterFor(1252, 64999)->hostCp, 37u);
}

TEST_F(WithHlknl, FailedConversionKeepsWhatWasConverted) {
  // 0x81 is no character of code page 1252.
  const Result r = xlate(kToHost,
                         "A\x81"
                         "B",
                         xcbFor(1252, 37));
  EXPECT_EQ(r.rc, 328);
  EXPECT_EQ(r.outLength, 1);
  EXPECT_EQ(r.text, "\xC1");
}

}  // namespace
