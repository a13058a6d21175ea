// The file-information decoder of both variants against answers written out by hand, and the type
// filter's patterns against fnmatch.

#include "request/streams/transport/file_information.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/lists/type_filter.h"
#include "request/testing/big_endian_bytes.h"
#include "request/testing/translation_fixture.h"
#include "request/testing/unreachable_daemon.h"

namespace merl::request {
namespace {

using testing::Bytes;
using testing::bytes;
using testing::operator+;
using testing::u16;
using testing::u32;
using testing::xcbFor;

// Upper-case letters and digits in CCSID 37.
Bytes host(const std::string& text) {
  Bytes out;
  for (char c : text) {
    if (c >= 'A' && c <= 'I')
      out.push_back(static_cast<std::uint8_t>(0xC1 + (c - 'A')));
    else if (c >= 'J' && c <= 'R')
      out.push_back(static_cast<std::uint8_t>(0xD1 + (c - 'J')));
    else if (c >= 'S' && c <= 'Z')
      out.push_back(static_cast<std::uint8_t>(0xE2 + (c - 'S')));
    else if (c >= '0' && c <= '9')
      out.push_back(static_cast<std::uint8_t>(0xF0 + (c - '0')));
    else
      out.push_back(0x40);  // blank
  }
  return out;
}
Bytes ll(const std::string& text) {
  return u16(static_cast<std::uint16_t>(text.size())) + host(text);
}

// The 60-byte block: CCSID 437 at 2, "SRC" blank-padded at 10.
Bytes wireBlock() {
  Bytes block(60, 0);
  block[2] = 0x01;
  block[3] = 0xB5;
  Bytes text = host("SRC");
  text.resize(50, 0x40);
  std::copy(text.begin(), text.end(), block.begin() + 10);
  return block;
}
std::string deliveredBlock() {
  std::string block(60, '\0');
  block[2] = '\xB5';
  block[3] = '\x01';
  block.replace(10, 50, "SRC" + std::string(47, ' '));
  return block;
}

using Decode = std::uint16_t (*)(std::uint32_t, std::span<const std::uint8_t>, std::span<char>,
                                 std::uint16_t*, XCB*, ADECB*, bool);

struct Case {
  const char* what;
  std::uint32_t selector;  // binary mode adds 0x08
  Bytes wire;
  std::string text;
  std::string binary;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"name", kInfoName, Bytes{0} + ll("HELLO") + u16(0), "HELLO ",
       bytes({'H', 'E', 'L', 'L', 'O', 0})},
      {"changed 1938", kInfoChanged, u16(1938) + Bytes{1, 2, 3, 4, 5, 0}, "2038/01/02 03:04:05 ",
       bytes({0xF6, 0x07, 1, 2, 3, 4, 5, 0})},
      {"changed 1939", kInfoChanged, u16(1939) + Bytes{12, 31, 23, 59, 58, 9},
       "1939/12/31 23:59:58 ", bytes({0x93, 0x07, 12, 31, 23, 59, 58, 9})},
      {"block size", kInfoBlockSize, u32(12345), " 12345 ", bytes({0x39, 0x30, 0, 0})},
      {"record length", kInfoRecordLength, u32(92), "    92 ", bytes({92, 0, 0, 0})},
      {"fixed", kInfoFixedLength, Bytes{1}, "F ", "F"},
      {"variable", kInfoFixedLength, Bytes{0}, "V ", "V"},
      {"type", kInfoType, ll("CLP"), "CLP ", bytes({'C', 'L', 'P', 0})},
      {"empty type", kInfoType, ll(""), " ", bytes({0})},
      {"text", kInfoText, ll("A B"), "A B ", bytes({'A', ' ', 'B', 0})},
      {"counted text", kInfoCountedText, ll("TEXT"), "TEXT ", bytes({'T', 'E', 'X', 'T', 0})},
      {"block", kInfoTextBlock, wireBlock(), deliveredBlock() + " ", deliveredBlock() + '\0'},
      {"block beside a text", kInfoTextBlock | kInfoText, ll("T"), "T ", bytes({'T', 0})},
      {"file text", kInfoFileText, ll("FILE"), "FILE ", bytes({'F', 'I', 'L', 'E', 0})},
      {"all", 0xFFFF0000 & ~kInfoTrailingByte & ~kInfoCountedText,
       Bytes{0} + ll("M") + u16(0) + u16(2001) + Bytes{2, 3, 4, 5, 6, 0} + u32(1) + u32(2) +
           Bytes{0} + ll("T") + ll("X") + ll("F"),
       "M 2001/02/03 04:05:06      1      2 V T X F ",
       bytes({'M', 0, 0xD1, 0x07, 2, 3,   4,   5, 6,   0, 1,   0, 0,
              0,   2, 0,    0,    0, 'V', 'T', 0, 'X', 0, 'F', 0})},
  };
  return all;
}

// The daemon path's translation asks whether the daemon serves a server, which starts the daemon
// program when none runs: for this whole test program one counts as running, so none is started.
class NoDaemonStarted : public ::testing::Environment {
 public:
  void SetUp() override { daemon_ = std::make_unique<merl::request::testing::UnreachableDaemon>(); }
  void TearDown() override { daemon_.reset(); }

 private:
  std::unique_ptr<merl::request::testing::UnreachableDaemon> daemon_;
};
const auto* const kNoDaemonStarted = ::testing::AddGlobalTestEnvironment(new NoDaemonStarted);

class FileInformationTest : public ::testing::TestWithParam<Decode> {
 protected:
  XCB xcb_ = xcbFor(1252, 37, "MERLHOST");
};

// Decodes into a target of `room` bytes followed by guard bytes; the result, the target's bytes
// and the length delivered.
struct Decoded {
  std::uint16_t rc;
  std::string target;
  std::uint16_t length;
  bool guardIntact;
};
Decoded decode(Decode d, std::uint32_t selector, const Bytes& wire, std::size_t room, XCB* xcb,
               ADECB* adecb = nullptr, bool wantPartName = false) {
  std::string buffer(room + 8, '\x5A');
  std::uint16_t length = 0xABCD;
  const std::uint16_t rc =
      d(selector, wire, {buffer.data(), room}, &length, xcb, adecb, wantPartName);
  const bool guard = buffer.substr(room) == std::string(8, '\x5A');
  buffer.resize(room);
  return {rc, buffer, length, guard};
}

TEST_P(FileInformationTest, EachItemAtItsRoomAndOneByteLess) {
  for (const Case& c : cases()) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (binary ? " binary" : " text"));
      const std::uint32_t selector = c.selector | (binary ? kInfoBinary : 0);
      const std::string& expected = binary ? c.binary : c.text;
      const std::size_t exact = (binary ? c.binary.size() : c.text.size()) + 1;
      Decoded fits = decode(GetParam(), selector, c.wire, exact, &xcb_);
      ASSERT_EQ(fits.rc, kAdeOk);
      EXPECT_EQ(fits.target, expected + '\0');
      EXPECT_EQ(fits.length, expected.size());
      EXPECT_TRUE(fits.guardIntact);

      Decoded tight = decode(GetParam(), selector, c.wire, exact - 1, &xcb_);
      EXPECT_EQ(tight.rc, kAdeBufferTooSmall);
      EXPECT_EQ(tight.length, 0xABCD);  // not stored
      EXPECT_TRUE(tight.guardIntact);
    }
  }
}

TEST_P(FileInformationTest, AnAnswerCutShortIs133) {
  for (const Case& c : cases()) {
    for (std::size_t n = 0; n < c.wire.size(); ++n) {
      const Bytes cut(c.wire.begin(), c.wire.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(decode(GetParam(), c.selector, cut, 256, &xcb_).rc, kAdeTransportFailed)
          << c.what << " cut to " << n;
    }
  }
}

TEST_P(FileInformationTest, TheTrailingByteFollowsTheNulUncounted) {
  const Bytes wire = ll("T") + Bytes{0x7F};
  Decoded d = decode(GetParam(), kInfoType | kInfoTrailingByte, wire, 4, &xcb_);
  ASSERT_EQ(d.rc, kAdeOk);
  EXPECT_EQ(d.target, bytes({'T', ' ', 0, 0x7F}));
  EXPECT_EQ(d.length, 2);
  EXPECT_EQ(decode(GetParam(), kInfoType | kInfoTrailingByte, wire, 3, &xcb_).rc,
            kAdeBufferTooSmall);
  EXPECT_EQ(decode(GetParam(), kInfoType | kInfoTrailingByte, ll("T"), 8, &xcb_).rc,
            kAdeTransportFailed);
}

TEST_P(FileInformationTest, ASelectorWithoutItemsWritesNothing) {
  Decoded d = decode(GetParam(), 0x0000FFFF, ll("X"), 4, &xcb_);
  EXPECT_EQ(d.rc, kAdeOk);
  EXPECT_EQ(d.length, 0);
  EXPECT_EQ(d.target, std::string(4, '\x5A'));
}

TEST_P(FileInformationTest, PartNamesGoToTheControlBlock) {
  const Bytes wire = Bytes{0} + ll("HELLO") + ll("PART1");
  ADECB adecb{};
  Decoded d = decode(GetParam(), kInfoName, wire, 16, &xcb_, &adecb, true);
  ASSERT_EQ(d.rc, kAdeOk);
  EXPECT_EQ(std::string(d.target.c_str()), "HELLO ");
  EXPECT_STREQ(adecb.partName, "PART1");
  // Read and dropped without a control block.
  EXPECT_EQ(decode(GetParam(), kInfoName | kInfoType, wire + ll("T"), 16, &xcb_, nullptr, true).rc,
            kAdeOk);
  // A part name longer than its field.
  const Bytes tooLong = Bytes{0} + ll("M") + ll(std::string(kPartNameSize, 'P'));
  EXPECT_EQ(decode(GetParam(), kInfoName, tooLong, 16, &xcb_, &adecb, true).rc,
            kAdeTransportFailed);
}

TEST_P(FileInformationTest, ACountedTextOverFiftyCharactersFailsTranslation) {
  EXPECT_EQ(decode(GetParam(), kInfoCountedText, ll(std::string(50, 'A')), 64, &xcb_).rc, kAdeOk);
  EXPECT_EQ(decode(GetParam(), kInfoCountedText, ll(std::string(51, 'A')), 64, &xcb_).rc,
            kAdeTranslationFailed);
}

TEST_P(FileInformationTest, TheTypeFilterSkipsTypesOfNoPattern) {
  std::string filter = "RPG? C*";
  ADECB adecb{};
  adecb.typeFilter = filter.data();
  adecb.filterOn = 1;
  const std::uint32_t selector = kInfoName | kInfoType;
  const auto withType = [](const std::string& type) {
    return Bytes{0} + ll("M") + u16(0) + ll(type);
  };
  EXPECT_EQ(decode(GetParam(), selector, withType("CLP"), 32, &xcb_, &adecb).rc, kAdeOk);
  EXPECT_EQ(decode(GetParam(), selector, withType("RPGL"), 32, &xcb_, &adecb).rc, kAdeOk);
  EXPECT_EQ(decode(GetParam(), selector, withType("RPG"), 32, &xcb_, &adecb).rc, kAdeSkipRecord);
  EXPECT_EQ(decode(GetParam(), selector, withType("TXT"), 32, &xcb_, &adecb).rc, kAdeSkipRecord);
  adecb.filterOn = 0;
  EXPECT_EQ(decode(GetParam(), selector, withType("TXT"), 32, &xcb_, &adecb).rc, kAdeOk);
}

INSTANTIATE_TEST_SUITE_P(BothPolicies, FileInformationTest,
                         ::testing::Values(&AdeDecodeFileInfo, &VDEDecodeFileInfo));

TEST(TypeFilter, WildcardsMatchAsFnmatchDoes) {
  std::mt19937 random(24);
  const std::string patternAlphabet = "AB1*?";
  const auto word = [&](const std::string& alphabet, int maxLength) {
    std::string w(std::uniform_int_distribution<int>(0, maxLength)(random), ' ');
    for (char& c : w)
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return w;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string pattern = word(patternAlphabet, 6);
    const std::string text = word("AB1", 7);
    ASSERT_EQ(wildcardMatch(pattern, text), fnmatch(pattern.c_str(), text.c_str(), 0) == 0)
        << '"' << pattern << "\" against \"" << text << '"';
  }
}

TEST(TypeFilter, WordsSeparatedByBlanksOrCommas) {
  EXPECT_TRUE(typeFilterMatches("CLP", "  RPG   CLP "));
  EXPECT_TRUE(typeFilterMatches("TXT1", "TXT*, DOC?"));
  EXPECT_TRUE(typeFilterMatches("DOC2", "TXT*,DOC?"));
  EXPECT_FALSE(typeFilterMatches("DOC", "TXT*, DOC?"));
  EXPECT_FALSE(typeFilterMatches("CLP", " , ,"));
  EXPECT_TRUE(typeFilterMatches("", "X *"));
  EXPECT_FALSE(typeFilterMatches("CLP", "   "));
  EXPECT_FALSE(typeFilterMatches("CLP", nullptr));
  EXPECT_FALSE(typeFilterMatches("CLP", "CL CLPX"));
}

}  // namespace
}  // namespace merl::request
