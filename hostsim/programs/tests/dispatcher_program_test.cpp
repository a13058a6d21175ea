// KTXDSPCH, the dispatcher of the workstation daemon's requests.

#include <gtest/gtest.h>

#include "hostsim/testing/program_call_fixture.h"

namespace merl::hostsim::testing {
namespace {

class DispatcherTest : public ProgramCallFixture {
 protected:
  // The daemon's parameters for a request with `data` for program VDEGETFILE; with a reply area
  // of `replyArea` bytes when it is not 0.
  static std::vector<ProgramParameter> parameters(const Bytes& data, std::size_t replyArea = 0,
                                                  const std::string& library = "*CURLIB") {
    std::vector<ProgramParameter> p = {
        {3, data},
        {3, u32(static_cast<std::uint32_t>(data.size()))},
        {3, ebcdic(library, 10)},
        {3, ebcdic("VDEGETFILE", 10)},
        {3, u32(0)},
        {3, ebcdic("*NONE", 10)},
        {3, ebcdic("ALIAS1", 9)},
    };
    if (replyArea != 0) {
      p.push_back({3, u32(static_cast<std::uint32_t>(replyArea))});
      p.push_back({2, Bytes(replyArea, 0x55)});
      p.push_back({3, u32(1)});
    }
    return p;
  }

  static Bytes replyRecord(const Bytes& data) {
    return u32(static_cast<std::uint32_t>(data.size())) + ebcdic("VDEGETFILE", 10) + data;
  }
};

TEST_F(DispatcherTest, AnswersInTheReplyAreaCutToItsSize) {
  const Bytes data = hex("0102030405");
  auto p = parameters(data, 64);
  ASSERT_TRUE(call("*LIBL", "KTXDSPCH", p));
  Bytes want = replyRecord(data);
  want.resize(64, 0);
  EXPECT_EQ(p[8].data, want);
  EXPECT_EQ(p[4].data, u32(19));
  EXPECT_EQ(p[0].data, data);

  auto small = parameters(data, 8);
  ASSERT_TRUE(call("*LIBL", "KTXDSPCH", small));
  EXPECT_EQ(small[8].data, Bytes(want.begin(), want.begin() + 8));
  EXPECT_EQ(small[4].data, u32(19));
}

TEST_F(DispatcherTest, AnswersOtherRequestsInAUserSpaceNamedAfterTheProgram) {
  const Bytes data = hex("0a0b");
  auto p = parameters(data);
  ASSERT_TRUE(call("QGPL", "KTXDSPCH", p));
  EXPECT_EQ(spaces.get("QGPL", "VDEGETFILE"), replyRecord(data));

  job.currentLibrary = "QTEMP";
  auto again = parameters(hex("0c"));
  ASSERT_TRUE(call("*LIBL", "KTXDSPCH", again));
  EXPECT_EQ(spaces.get("QTEMP", "VDEGETFILE"), replyRecord(hex("0c")));
  EXPECT_EQ(again[4].data, u32(15));

  // The daemon sends all ten parameters: a reply area size of 0 means no reply area.
  auto ten = parameters(hex("0d"));
  ten.push_back({3, u32(0)});
  ten.push_back({2, Bytes(16, 0x55)});
  ten.push_back({3, u32(0)});
  ASSERT_TRUE(call("*LIBL", "KTXDSPCH", ten));
  EXPECT_EQ(spaces.get("QTEMP", "VDEGETFILE"), replyRecord(hex("0d")));
  EXPECT_EQ(ten[8].data, Bytes(16, 0x55));
}

TEST_F(DispatcherTest, RequestProgramsAreReachedThroughTheProductLibraryOnly) {
  // A lock of a member whose file the job's library list does not hold: 291.
  const Bytes lock =
      hex("0001 0009 00000000 00") + Bytes{0, 10} + ebcdic("QTXTSRC(X)") + hex("0000");
  auto echoed = parameters(lock);
  echoed[3].data = ebcdic("VDELOCK", 10);
  ASSERT_TRUE(call("*LIBL", "KTXDSPCH", echoed));
  EXPECT_EQ(spaces.get(currentLibraryOf(job), "VDELOCK"),
            u32(static_cast<std::uint32_t>(lock.size())) + ebcdic("VDELOCK", 10) + lock);

  job.userLibraries.push_back("QMERL");
  auto p = parameters(lock);
  p[3].data = ebcdic("VDELOCK", 10);
  ASSERT_TRUE(call("*LIBL", "KTXDSPCH", p));
  const Bytes space = hex("000a 0001 0009 00000000 0123 0002 ffff 0000");
  EXPECT_EQ(spaces.get(currentLibraryOf(job), "VDELOCK"), space);
  EXPECT_EQ(p[4].data, u32(static_cast<std::uint32_t>(space.size())));

  // A name that the list does not hold, and the dispatcher's own, keep the echo.
  for (const char* name : {"VDEUNKNOWN", "KTXDSPCH"}) {
    auto other = parameters(lock);
    other[3].data = ebcdic(name, 10);
    ASSERT_TRUE(call("*LIBL", "KTXDSPCH", other)) << name;
    EXPECT_EQ(spaces.get(currentLibraryOf(job), name),
              u32(static_cast<std::uint32_t>(lock.size())) + ebcdic(name, 10) + lock);
  }
}

TEST_F(DispatcherTest, ParametersThatDoNotMatchFailTheCall) {
  auto shortList = parameters(hex("01"));
  shortList.pop_back();
  auto wrongLength = parameters(hex("01"));
  wrongLength[1].data = u32(2);
  auto blankProgram = parameters(hex("01"));
  blankProgram[3].data = ebcdic("", 10);
  auto areaSize = parameters(hex("01"), 16);
  areaSize[7].data = u32(17);
  auto inputOnlyArea = parameters(hex("01"), 16);
  inputOnlyArea[8].usage = 1;
  auto noLibrary = parameters(hex("01"), 0, "NOSUCH");
  for (auto* p : {&shortList, &wrongLength, &blankProgram, &areaSize, &inputOnlyArea, &noLibrary}) {
    EXPECT_FALSE(call("*LIBL", "KTXDSPCH", *p));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, kMessageTypeEscape);
  }
  EXPECT_EQ(messages[0].id, "CPF2110");
}

}  // namespace
}  // namespace merl::hostsim::testing
