#include "hostsim/host/fault_plan.h"

#include <gtest/gtest.h>

namespace merl::hostsim {
namespace {

TEST(FaultRule, ParsesEveryWord) {
  FaultRule r = parseFaultRule(
      "server=remote-command user=alice request=0x1003 delay-ms=20 truncate=10 shorten=30 "
      "times=2");
  EXPECT_EQ(r.server, ServerKind::kRemoteCommand);
  EXPECT_EQ(r.user, "ALICE");
  EXPECT_EQ(r.requestId, 0x1003);
  EXPECT_EQ(r.delay.count(), 20);
  EXPECT_EQ(r.truncateTo, 10u);
  EXPECT_EQ(r.shortenTo, 30u);
  EXPECT_EQ(r.times, 2);
  FaultRule refuse = parseFaultRule("refuse=3/13");
  ASSERT_TRUE(refuse.refuse);
  EXPECT_EQ(refuse.refuse->first, 3);
  EXPECT_EQ(refuse.refuse->second, 13);
  EXPECT_EQ(parseFaultRule("drop-after=4").dropAfter, 4u);
  EXPECT_EQ(parseFaultRule("return-code=0x8001").returnCode, 0x8001);
}

TEST(FaultRule, RefusesWhatItCannotRead) {
  for (const char* text : {"", "server=remote-command", "server=printer drop-after=1", "refuse=3",
                           "delay-ms=-5", "delay-ms=x", "drop-after", "colour=red truncate=1",
                           "request=0x10000 truncate=1", "return-code=65536"}) {
    EXPECT_THROW(parseFaultRule(text), std::invalid_argument) << text;
  }
}

TEST(FaultPlan, RulesMatchServerUserAndRequestAndRunOut) {
  FaultPlan plan;
  plan.add("server=central user=ALICE refuse=3/5 times=1");
  plan.add("server=remote-command request=0x1002 drop-after=3");
  EXPECT_FALSE(plan.refusal(ServerKind::kRemoteCommand, "ALICE"));
  EXPECT_FALSE(plan.refusal(ServerKind::kCentral, "BOB"));
  auto codes = plan.refusal(ServerKind::kCentral, "ALICE");
  ASSERT_TRUE(codes);
  EXPECT_EQ(codes->second, 5);
  EXPECT_FALSE(plan.refusal(ServerKind::kCentral, "ALICE"));  // used up

  EXPECT_FALSE(plan.drop(ServerKind::kRemoteCommand, "BOB", 0x1002, 2));
  EXPECT_FALSE(plan.drop(ServerKind::kRemoteCommand, "BOB", 0x1003, 3));
  EXPECT_TRUE(plan.drop(ServerKind::kRemoteCommand, "BOB", 0x1002, 3));
  EXPECT_TRUE(plan.drop(ServerKind::kRemoteCommand, "BOB", 0x1002, 3));  // no times: always
  plan.clear();
  EXPECT_FALSE(plan.drop(ServerKind::kRemoteCommand, "BOB", 0x1002, 3));
}

TEST(FaultRule, ReadsTheRemoteOperationWords) {
  FaultRule r = parseFaultRule("server=appc request=0x400 omit=0x400B data-length=0");
  EXPECT_EQ(r.server, ServerKind::kAppc);
  EXPECT_EQ(r.omitCodePoint, 0x400B);
  EXPECT_EQ(r.dataLength, 0u);
  for (const char* text : {"omit=0x10000", "data-length=65536", "data-length=-1", "omit="})
    EXPECT_THROW(parseFaultRule(text), std::invalid_argument) << text;

  FaultPlan plan;
  plan.add("server=appc request=0x1403 data-length=7 times=1");
  EXPECT_FALSE(plan.replyFault(ServerKind::kAppc, "ALICE", 0x1301).dataLength);
  EXPECT_EQ(plan.replyFault(ServerKind::kAppc, "ALICE", 0x1403).dataLength, 7u);
  EXPECT_FALSE(plan.replyFault(ServerKind::kAppc, "ALICE", 0x1403).dataLength);  // used up
}

TEST(FaultRule, ReadsTheDdmWords) {
  FaultRule r = parseFaultRule("server=ddm request=0x1041 value=0x1440:4 omit=0x115A");
  EXPECT_EQ(r.server, ServerKind::kDdm);
  ASSERT_TRUE(r.value);
  EXPECT_EQ(r.value->first, 0x1440);
  EXPECT_EQ(r.value->second, 4);
  for (const char* text : {"value=0x1440", "value=0x1440:65536", "value=:4", "value=0x10000:1"})
    EXPECT_THROW(parseFaultRule(text), std::invalid_argument) << text;

  FaultPlan plan;
  plan.add("server=ddm request=0x106D value=0x11A2:4 times=1");
  EXPECT_FALSE(plan.replyFault(ServerKind::kAppc, "ALICE", 0x106D).value);
  EXPECT_EQ(plan.replyFault(ServerKind::kDdm, "ALICE", 0x106D).value,
            (std::pair<std::uint16_t, std::uint16_t>{0x11A2, 4}));
  EXPECT_FALSE(plan.replyFault(ServerKind::kDdm, "ALICE", 0x106D).value);  // used up
}

TEST(FaultRule, ReadsTheJobWords) {
  const StrmerlFaults f =
      parseFaultRule(
          "job=srv1 signature-length=274 signature-magic=0xFF43 request-type=3 reply-ack=none "
          "silent=connect silent=request handshake=none handshake-length=0 release=0.0.0.1 "
          "ack=wrong chunk=oversized drop-after=2")
          .jobFaults;
  EXPECT_EQ(f.signature.length, 274u);
  EXPECT_EQ(f.signature.magic, 0xFF43);
  EXPECT_EQ(f.signature.requestType, 3);
  EXPECT_TRUE(f.signature.withholdReplyAck && f.signature.silent && f.silentOnRequest);
  EXPECT_TRUE(f.noHandshake && f.wrongAck && f.oversizedChunk);
  EXPECT_EQ(f.handshakeLength, 0u);
  EXPECT_EQ(f.release, (std::array<std::uint8_t, 4>{0, 0, 0, 1}));
  EXPECT_EQ(f.dropAfter, 2u);
  EXPECT_TRUE(parseFaultRule("job=A first-record=empty").jobFaults.emptyFirstRecord);
  EXPECT_EQ(parseFaultRule("job=A release=5.1.0").jobFaults.release,
            (std::array<std::uint8_t, 4>{5, 1, 0, 0}));
  for (const char* text :
       {"silent=request", "job=A", "job= ack=wrong", "job=A ack=none", "job=A silent=always",
        "job=A release=5.1", "job=A release=1.2.3.4.5", "job=A first-record=full",
        "job=A release=256.0.0", "job=A server=central ack=wrong", "job=A truncate=1",
        "job=A user=ALICE drop-after=1"})
    EXPECT_THROW(parseFaultRule(text), std::invalid_argument) << text;
}

TEST(FaultPlan, JobRulesApplyToTheirJobOnly) {
  FaultPlan plan;
  plan.add("job=SRV1 drop-after=1 delay-ms=300 times=1");
  plan.add("job=SRV1 handshake=none");
  plan.add("drop-after=5");
  EXPECT_FALSE(plan.jobFaults("SRV2").dropAfter);
  StrmerlFaults first = plan.jobFaults("srv1");
  EXPECT_EQ(first.dropAfter, 1u);
  EXPECT_EQ(first.firstAnswerDelay, std::chrono::milliseconds(300));
  EXPECT_TRUE(first.noHandshake);
  StrmerlFaults second = plan.jobFaults("SRV1");
  EXPECT_FALSE(second.dropAfter);  // used up
  EXPECT_EQ(second.firstAnswerDelay, std::chrono::milliseconds(0));
  EXPECT_TRUE(second.noHandshake);
  // A job rule is no rule of the servers.
  EXPECT_FALSE(plan.drop(ServerKind::kCentral, "ALICE", 0x1002, 1));
  EXPECT_TRUE(plan.drop(ServerKind::kCentral, "ALICE", 0x1002, 5));
}

TEST(FaultPlan, ProgramRulesFailTheirProgramsCallsOnly) {
  const FaultRule rule = parseFaultRule("program=quschgus start=28673 times=1");
  EXPECT_EQ(rule.program, "QUSCHGUS");
  EXPECT_EQ(rule.start, 28673u);
  for (const char* text : {"start=1", "program=QUSCHGUS server=central", "program=QUSCHGUS job=A",
                           "program=QUSCHGUS drop-after=1", "program=QUSCHGUS truncate=1",
                           "program= start=1", "program=QUSCHGUS start=x"})
    EXPECT_THROW(parseFaultRule(text), std::invalid_argument) << text;

  FaultPlan plan;
  plan.add(rule);
  plan.add("program=QUSCRTUS");
  EXPECT_FALSE(plan.failsCall("QUSCHGUS", 1));
  EXPECT_FALSE(plan.failsCall("QUSRTVUS", 28673));
  EXPECT_TRUE(plan.failsCall("QUSCHGUS", 28673));
  EXPECT_FALSE(plan.failsCall("QUSCHGUS", 28673));  // used up
  EXPECT_TRUE(plan.failsCall("QUSCRTUS", 1));
  EXPECT_TRUE(plan.failsCall("QUSCRTUS", 7));
  // A program rule is no rule of the servers or jobs.
  EXPECT_FALSE(plan.drop(ServerKind::kCentral, "ALICE", 0x1002, 0));
  EXPECT_EQ(plan.replyFault(ServerKind::kCentral, "ALICE", 0x1002).truncateTo, std::nullopt);
  EXPECT_FALSE(plan.jobFaults("QUSCHGUS").dropAfter);
}

TEST(FaultPlan, LanguageRulesAlterTheNextAnswersOfTheirServiceOnly) {
  const FaultRule rule = parseFaultRule("language=2 length=257 return-code=481 times=1");
  EXPECT_EQ(rule.language, 2);
  EXPECT_EQ(rule.answerLength, 257);
  EXPECT_EQ(rule.returnCode, 481);
  for (const char* text :
       {"length=5", "language=2", "language=2 server=central truncate=1",
        "language=2 job=A length=1", "language=2 drop-after=1",
        "program=QUSCHGUS language=2 length=1", "language=x length=1", "language=2 length=70000"})
    EXPECT_THROW(parseFaultRule(text), std::invalid_argument) << text;

  FaultPlan plan;
  plan.add(rule);
  plan.add("language=2 truncate=20 times=1");
  plan.add("language=10 truncate=30");
  EXPECT_FALSE(plan.languageFault(4));
  const auto first = plan.languageFault(2);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->length, 257);
  EXPECT_EQ(first->returnCode, 481);
  EXPECT_EQ(first->truncateTo, std::nullopt);
  const auto second = plan.languageFault(2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->truncateTo, 20u);
  EXPECT_EQ(second->length, std::nullopt);
  EXPECT_FALSE(plan.languageFault(2));  // used up
  EXPECT_TRUE(plan.languageFault(10));
  EXPECT_TRUE(plan.languageFault(10));  // without times: every answer
  // A language rule is no rule of the servers.
  EXPECT_EQ(plan.replyFault(ServerKind::kCentral, "ALICE", 0x1002).truncateTo, std::nullopt);
}

TEST(FaultPlan, PutRulesEmptyTheStampOfTheirMembersPuts) {
  for (const char* text : {"member=A/B(C)", "put-stamp=some", "put-stamp=none server=central",
                           "put-stamp=none job=MERLHOST", "put-stamp=none language=2",
                           "put-stamp=none drop-after=1", "put-stamp=none member="})
    EXPECT_THROW(parseFaultRule(text), std::invalid_argument) << text;

  FaultPlan plan;
  plan.add("put-stamp=none member=mylib/qtxtsrc(hello) times=1");
  plan.add("put-stamp=none member=MYLIB/QTXTSRC(ALWAYS)");
  EXPECT_FALSE(plan.putWithoutStamp("MYLIB/QTXTSRC(OTHER)"));
  EXPECT_TRUE(plan.putWithoutStamp("MYLIB/QTXTSRC(HELLO)"));
  EXPECT_FALSE(plan.putWithoutStamp("MYLIB/QTXTSRC(HELLO)"));  // used up
  EXPECT_TRUE(plan.putWithoutStamp("MYLIB/QTXTSRC(ALWAYS)"));
  EXPECT_TRUE(plan.putWithoutStamp("MYLIB/QTXTSRC(ALWAYS)"));
  // A put rule is no rule of the servers.
  plan.add("put-stamp=none");
  EXPECT_TRUE(plan.putWithoutStamp("MYLIB/QTXTSRC(ANY)"));
  EXPECT_EQ(plan.replyFault(ServerKind::kCentral, "ALICE", 0x1002).truncateTo, std::nullopt);
  EXPECT_FALSE(plan.drop(ServerKind::kCentral, "ALICE", 0x1002, 0));
}

}  // namespace
}  // namespace merl::hostsim
