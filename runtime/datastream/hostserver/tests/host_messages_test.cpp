#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datastream/hostserver/call_program_streams.h"
#include "runtime/datastream/hostserver/remote_command_streams.h"
#include "runtime/datastream/hostserver/tests/stream_bytes.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace hostserver_test;
using wvcc::testing::errorLogCount;

constexpr U4 kMessageCode = 0x30000008;

struct Decoded {
  U4 returnCode;
  U4 pos;
};

Decoded runCommand(const Bytes& wire, HostMessageArea* area, U4 pos = 0) {
  RunCommandReply reply(area, 37);
  reply.decompose(wire, pos);
  return {reply.returnCode(), pos};
}

TEST(HostMessages, NoMessagesLeaveAnEmptyArea) {
  HostMessageAreaBuffer area(140);
  area.view().setBytesUsed(77);  // whatever the caller left there
  const Bytes wire = messageReply(0x8002, {});
  const Decoded result = runCommand(wire, area.area());
  EXPECT_EQ(result.returnCode, 0u);
  EXPECT_EQ(result.pos, wire.size());
  EXPECT_EQ(area.view().bytesUsed(), 6);
  EXPECT_EQ(area.view().count(), 0);
}

TEST(HostMessages, SeverityAboveZeroIsLoggedAndSetsTheReturnCode) {
  HostMessageAreaBuffer area(140);
  const Bytes wire =
      messageReply(0x8002, {messageItem("CPC2191", "01", 0, "OBJECT DELETED.", ebcdic("SUBSTDATA")),
                            messageItem("CPF2105", "15", 40, "NOT FOUND.")});
  const Decoded result = runCommand(wire, area.area());
  EXPECT_EQ(result.returnCode, kMessageCode);
  EXPECT_EQ(result.pos, wire.size());
  EXPECT_EQ(area.view().entries(),
            (std::vector<HostMessageEntry>{{0, "01", "CPC2191", "OBJECT DELETED."},
                                           {40, "15", "CPF2105", "NOT FOUND."}}));
  EXPECT_EQ(area.view().count(), 2);
  EXPECT_EQ(area.view().bytesUsed(), 6 + 13 + 15 + 13 + 10);
  EXPECT_EQ(errorLogCount("CPF2105 NOT FOUND."), 1);
  EXPECT_EQ(errorLogCount("CPC2191"), 0) << "severity 0 is not logged";

  // Severity 0 alone leaves the return code 0.
  HostMessageAreaBuffer quiet(140);
  EXPECT_EQ(runCommand(messageReply(0x8002, {messageItem("CPC2191", "01", 0, "OK.")}), quiet.area())
                .returnCode,
            0u);
}

TEST(HostMessages, AFullAreaKeepsWhatFitsAndTheScanGoesOn) {
  const int before180 = wvcc::testing::messageLogCount(180);
  // 6 + 13 + 2 = 21 does not fit 20: nothing is stored.
  HostMessageAreaBuffer tiny(20);
  const Decoded tinyResult =
      runCommand(messageReply(0x8002, {messageItem("CPF0001", "15", 0, "AB")}), tiny.area());
  EXPECT_EQ(tinyResult.returnCode, 0u);
  EXPECT_EQ(tiny.view().bytesUsed(), 6);
  EXPECT_EQ(tiny.view().count(), 0);
  EXPECT_EQ(wvcc::testing::messageLogCount(180), before180 + 1);

  // The first fits, the second does not; a later one that would fit is not stored either, but
  // its severity still counts. Two records back to back: the second starts where the first ends.
  HostMessageAreaBuffer area(45);
  const Bytes first = messageReply(0x8002, {messageItem("CPI0001", "04", 0, "SHORT TEXT"),
                                            messageItem("CPI0002", "04", 0, "A LONGER TEXT"),
                                            messageItem("CPF0003", "15", 30, "X")});
  const Bytes second = messageReply(0x8002, {messageItem("CPF0004", "15", 10, "NEXT")});
  const Bytes wire = concat({first, second});
  const Decoded result = runCommand(wire, area.area());
  EXPECT_EQ(result.returnCode, kMessageCode);
  EXPECT_EQ(result.pos, first.size());
  EXPECT_EQ(area.view().count(), 1);
  EXPECT_EQ(area.view().bytesUsed(), 6 + 13 + 10);
  EXPECT_EQ(area.view().entries()[0].id, "CPI0001");
  EXPECT_EQ(wvcc::testing::messageLogCount(180), before180 + 3);
  EXPECT_EQ(errorLogCount("CPF0003 X"), 1);

  HostMessageAreaBuffer next(140);
  const Decoded nextResult = runCommand(wire, next.area(), result.pos);
  EXPECT_EQ(nextResult.pos, wire.size());
  EXPECT_EQ(next.view().entries(), (std::vector<HostMessageEntry>{{10, "15", "CPF0004", "NEXT"}}));
}

TEST(HostMessages, WithoutAnAreaMessagesStillReachTheLog) {
  const Decoded result =
      runCommand(messageReply(0x8002, {messageItem("CPF9801", "15", 40, "NO AREA.")}), nullptr);
  EXPECT_EQ(result.returnCode, kMessageCode);
  EXPECT_EQ(errorLogCount("CPF9801 NO AREA."), 1);
}

TEST(HostMessages, ProgramCallsWithoutOutputCarryMessages) {
  std::vector<U2> words{5, 1, 0, 5, 3};
  const std::vector<U2> before = words;
  Bytes data(5, 0xEE);
  HostMessageAreaBuffer area(140);
  CallProgramReply reply(words.data(), data.data(), area.area(), 37);
  U4 pos = 0;
  reply.decompose(messageReply(0x8002, {messageItem("CPF3C1F", "15", 20, "CALL FAILED.")}), pos);
  EXPECT_EQ(reply.returnCode(), kMessageCode);
  EXPECT_EQ(words, before);
  EXPECT_EQ(area.view().entries(),
            (std::vector<HostMessageEntry>{{20, "15", "CPF3C1F", "CALL FAILED."}}));
}

TEST(HostMessages, MalformedItemsAreTheDecodeErrorAndTouchNothing) {
  const Bytes good = messageItem("CPF0001", "15", 10, "TEXT");
  Bytes longItem = good;
  longItem[3] = static_cast<unsigned char>(good.size() + 1);  // passes the record's end
  Bytes longText = good;
  longText[40] = 5;  // text of 5 bytes in an item that holds 4
  Bytes shortItem = good;
  shortItem[3] = 40;  // below the fixed part of an item
  const std::vector<Bytes> cases{
      record(0x8002, {0, 0, 0, 2, good.begin()[0]}),  // cut inside the second item
      messageReply(0x8002, {longItem}),
      messageReply(0x8002, {longText}),
      messageReply(0x8002, {shortItem}),
      record(0x8002, {0, 0, 0}),  // count cut off
      concat({messageReply(0x8002, {good}), {0, 0}})};
  for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
    HostMessageAreaBuffer area(140);
    EXPECT_THROW(runCommand(cases[i], area.area()), WvccCommException) << "case " << i;
    EXPECT_EQ(area.bytes(), HostMessageAreaBuffer(140).bytes()) << "case " << i;
  }
  // Bytes behind a well-formed record are not part of it.
  HostMessageAreaBuffer area(140);
  EXPECT_EQ(runCommand(cases.back(), area.area()).pos, cases.back().size() - 2);
}

}  // namespace
