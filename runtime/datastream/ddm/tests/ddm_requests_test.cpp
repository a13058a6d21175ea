#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/i_exception.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/ddm/tests/ddm_bytes.h"

namespace {

using namespace ddm_test;

// `wire` with the correlation id of each of the chain's DSS filled in.
Bytes withIds(Bytes wire, DdmChain& chain) {
  std::size_t at = 0;
  for (DsItem* child = chain.firstChild(); child != nullptr; child = chain.nextChild()) {
    const auto& dss = dynamic_cast<DdmReplyDss&>(*child);
    wire.at(at + 4) = static_cast<unsigned char>(dss.correlationId() >> 8);
    wire.at(at + 5) = static_cast<unsigned char>(dss.correlationId());
    at += dss.getLength();
  }
  return wire;
}

TEST(DdmChainBuilders, ComposeGoldenBytes) {
  const Bytes excsatApp = cat({Bytes{0x00, 0x29, 0xD0, 0x01, 0, 0, 0x00, 0x23, 0x10, 0x41},
                               Bytes{0x00, 0x0F, 0x11, 0x5E}, host500("LMRG Client"),
                               Bytes{0x00, 0x10, 0x11, 0x5A}, host500("Version 2.00")});
  const struct {
    const char* label;
    U2 ccsid;
    bool tcp;
    std::function<void(DdmChain&)> build;
    Bytes wire;
  } cases[] = {
      {"ACCSEC",
       500,
       true,
       [](DdmChain& c) { c.addAccessSecurity(); },
       {0x00, 0x10, 0xD0, 0x01, 0, 0, 0x00, 0x0A, 0x10, 0x6D, 0x00, 0x06, 0x11, 0xA2, 0x00, 0x03}},
      {"commit",
       500,
       true,
       [](DdmChain& c) { c.addCommit(); },
       {0x00, 0x0F, 0xD0, 0x01, 0, 0, 0x00, 0x09, 0x10, 0x5A, 0x00, 0x05, 0x11, 0xB5, 0xF1}},
      {"rollback",
       500,
       false,
       [](DdmChain& c) { c.addRollback(); },
       {0x00, 0x0F, 0xD0, 0x01, 0, 0, 0x00, 0x09, 0x10, 0x5B, 0x00, 0x05, 0x11, 0xB5, 0xF1}},
      {"EXCSAT over APPC", 500, false, [](DdmChain& c) { c.addExchangeServerAttributes(); },
       excsatApp},
      {"EXCSAT over TCP/IP", 500, true, [](DdmChain& c) { c.addExchangeServerAttributes(); },
       cat({Bytes{0x00, 0x31, 0xD0, 0x01, 0, 0, 0x00, 0x2B, 0x10, 0x41},
            Bytes{0x00, 0x0F, 0x11, 0x5E}, host500("LMRG Client"), Bytes{0x00, 0x10, 0x11, 0x5A},
            host500("Version 2.00"), Bytes{0x00, 0x08, 0x14, 0x04, 0x14, 0x40, 0x00, 0x05}})},
      {"EXCSAT for a conversation without a CCSID", 0, false,
       [](DdmChain& c) { c.addExchangeServerAttributes(); }, excsatApp},
      {"EXCSAT in the conversation's CCSID", 1208, false,
       [](DdmChain& c) { c.addExchangeServerAttributes(); },
       cat({Bytes{0x00, 0x29, 0xD0, 0x01, 0, 0, 0x00, 0x23, 0x10, 0x41},
            Bytes{0x00, 0x0F, 0x11, 0x5E}, bytes("LMRG Client"), Bytes{0x00, 0x10, 0x11, 0x5A},
            bytes("Version 2.00")})},
      {"start commitment control",
       500,
       true,
       [](DdmChain& c) { c.addStartCommitmentControl(0x2442); },
       {0x00, 0x16, 0xD0, 0x01, 0,    0,    0x00, 0x10, 0x10, 0x5C, 0x00,
        0x06, 0x11, 0xBA, 0x00, 0x01, 0x00, 0x06, 0x14, 0x72, 0x24, 0x42}},
      {"SECCHK", 500, true,
       [](DdmChain& c) {
         std::string user = "ALICE";
         std::string password = "secret";
         c.addSecurityCheck(user, password);
       },
       cat({Bytes{0x00, 0x23, 0xD0, 0x01, 0,    0,    0x00, 0x1D, 0x10, 0x6E,
                  0x00, 0x06, 0x11, 0xA2, 0x00, 0x03, 0x00, 0x0A, 0x11, 0xA1},
            host500("secret"), Bytes{0x00, 0x09, 0x11, 0xA0}, host500("ALICE")})},
      {"SECCHK with an empty password", 500, true,
       [](DdmChain& c) {
         std::string user = "ALICE";
         std::string password;
         c.addSecurityCheck(user, password);
       },
       cat({Bytes{0x00, 0x1D, 0xD0, 0x01, 0,    0,    0x00, 0x17, 0x10, 0x6E, 0x00, 0x06,
                  0x11, 0xA2, 0x00, 0x03, 0x00, 0x04, 0x11, 0xA1, 0x00, 0x09, 0x11, 0xA0},
            host500("ALICE")})},
      {"submit remote command, sent as given up to a zero byte",
       500,
       true,
       [](DdmChain& c) { c.addSubmitRemoteCommand(std::string("\xC1\xC2\0\xC3", 4)); },
       {0x00, 0x10, 0xD0, 0x01, 0, 0, 0x00, 0x0A, 0xD0, 0x06, 0x00, 0x06, 0xD1, 0x03, 0xC1, 0xC2}},
      {"two requests in one chain",
       500,
       true,
       [](DdmChain& c) {
         c.addCommit();
         c.addRollback();
       },
       {0x00, 0x0F, 0xD0, 0x41, 0, 0, 0x00, 0x09, 0x10, 0x5A, 0x00, 0x05, 0x11, 0xB5, 0xF1,
        0x00, 0x0F, 0xD0, 0x01, 0, 0, 0x00, 0x09, 0x10, 0x5B, 0x00, 0x05, 0x11, 0xB5, 0xF1}},
  };
  for (const auto& c : cases) {
    FakeConversation conversation(c.ccsid, c.tcp);
    DdmChain chain(&conversation);
    c.build(chain);
    EXPECT_EQ(composed(chain), withIds(c.wire, chain)) << c.label;
  }
}

TEST(DdmChainBuilders, EachRequestTakesTheNextCorrelationId) {
  DdmChain chain(nullptr);
  chain.addAccessSecurity();
  chain.addCommit();
  auto* first = dynamic_cast<DdmReplyDss*>(chain.firstChild());
  auto* second = dynamic_cast<DdmReplyDss*>(chain.nextChild());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->correlationId(), (first->correlationId() + 1) % 32767);
  EXPECT_EQ(first->format(), 0x41);
  EXPECT_EQ(second->format(), 0x01);
}

TEST(DdmChainBuilders, SecurityCheckConvertsTheCallersStringsInPlace) {
  FakeConversation conversation(500, true);
  DdmChain chain(&conversation);
  std::string user = "ALICE";
  std::string password = "secret";
  chain.addSecurityCheck(user, password);
  EXPECT_EQ(user, roc_test::ebcdic("ALICE", "CP500"));
  EXPECT_EQ(password, roc_test::ebcdic("secret", "CP500"));
  // The parameters keep credentials in strings that are wiped when they go.
  EXPECT_NE(ddmPayload<DdmSecretCharString>(chain.find(0x11A1)), nullptr);
  EXPECT_NE(ddmPayload<DdmSecretCharString>(chain.find(0x11A0)), nullptr);
}

TEST(DdmChainBuilders, ACommandTooLongForItsLengthFieldIsRefused) {
  DdmChain chain(nullptr);
  chain.addSubmitRemoteCommand(std::string(0x7FFF, '\x40'));
  std::vector<unsigned char> buffer(chain.getLength());
  U4 pos = 0;
  EXPECT_THROW(chain.compose(buffer.data(), pos), IInvalidParameter);
}

Bytes replyMessage(unsigned codePoint, const Bytes& children) {
  return cat({u2(4 + children.size()), u2(codePoint), children});
}

Bytes severity(unsigned value) { return ll(0x1149, u2(value)); }

TEST(DdmChainReplies, SevereReplies) {
  const Bytes completed4 = replyMessage(0x124B, severity(4));
  const Bytes completed8 = replyMessage(0x124B, severity(8));
  const Bytes withoutSeverity = replyMessage(0x124B, ll(0x115E, {}));
  const struct {
    const char* label;
    std::vector<Bytes> dss;
    bool severe;
  } cases[] = {
      {"severity 4", {dss(2, 1, completed4)}, false},
      {"severity 8", {dss(2, 1, completed8)}, true},
      {"severity 8 in a request DSS", {dss(1, 1, completed8)}, false},
      {"severity 8 in an object DSS", {dss(3, 1, completed8)}, false},
      {"severity 8 in a chained reply DSS",
       {dss(0x42, 1, completed4), dss(2, 2, completed8)},
       true},
      {"a reply without a severity", {dss(2, 1, withoutSeverity)}, false},
      {"a reply without a severity before a severe one",
       {dss(2, 1, cat({withoutSeverity, completed8}))},
       true},
      {"severity inside a reply object of the reply",
       {dss(2, 1, replyMessage(0x124B, replyMessage(0x1443, severity(30))))},
       true},
      {"the first severity of a reply counts",
       {dss(2, 1, replyMessage(0x124B, cat({severity(0), severity(8)})))},
       false},
      {"a severity directly in the DSS", {dss(2, 1, severity(8))}, false},
      {"nothing", {}, false},
  };
  for (const auto& c : cases) {
    DdmChain chain = replyChain(c.dss);
    EXPECT_EQ(chain.hasSevereReply(), c.severe) << c.label;
  }
}

// An EXCSAT, ACCSEC, SECCHK and commit reply in one chain.
DdmChain sampleReplies() {
  const Bytes excsat =
      replyMessage(0x1443, cat({ll(0x115E, host500("QRWTSRVR")), ll(0x115A, host500("V05R04M00")),
                                ll(0x1404, cat({u2(0x1440), u2(5), u2(0x2407), u2(7)}))}));
  return replyChain({dss(0x42, 1, excsat), dss(0x42, 2, replyMessage(0x14AC, ll(0x11A2, u2(3)))),
                     dss(0x42, 3,
                         cat({replyMessage(0x1219, cat({severity(8), ll(0x11A4, {0x0E})})),
                              replyMessage(0x124B, severity(4))})),
                     dss(2, 4, replyMessage(0x220C, ll(0x2115, {0x01})))});
}

TEST(DdmChainReplies, ExtractingAccessorsTakeEachOccurrenceInTurn) {
  DdmChain chain = sampleReplies();
  ASSERT_TRUE(chain.hasReleaseLevel());
  const DdmLlCpItem level = chain.releaseLevel();
  EXPECT_EQ(level.codePoint(), 0x115A);
  EXPECT_EQ(composed(level), ll(0x115A, host500("V05R04M00")));
  EXPECT_FALSE(chain.hasReleaseLevel());
  EXPECT_EQ(composed(chain.releaseLevel()), (Bytes{0x00, 0x04, 0x11, 0x5A}));

  ASSERT_TRUE(chain.hasExternalName());
  EXPECT_EQ(composed(chain.externalName()), ll(0x115E, host500("QRWTSRVR")));

  ASSERT_TRUE(chain.hasManagerLevels());
  EXPECT_EQ(chain.managerLevels().values(), (std::vector<U2>{0x1440, 5, 0x2407, 7}));
  EXPECT_EQ(chain.find(0x1443), nullptr);  // taken out whole
  EXPECT_FALSE(chain.hasManagerLevels());

  ASSERT_TRUE(chain.hasSecurityMechanism());
  EXPECT_EQ(chain.securityMechanism(), 3);
  EXPECT_FALSE(chain.hasSecurityMechanism());

  ASSERT_TRUE(chain.hasSeverityCode());
  EXPECT_EQ(chain.severityCode(), 8);
  EXPECT_EQ(chain.severityCode(), 4);
  EXPECT_FALSE(chain.hasSeverityCode());
  EXPECT_EQ(chain.severityCode(), 0);

  ASSERT_TRUE(chain.hasSecurityCheckCode());
  EXPECT_EQ(chain.securityCheckCode(), 0x0E);
  ASSERT_TRUE(chain.hasCommitResult());
  EXPECT_EQ(chain.commitResult(), 1);
  EXPECT_FALSE(chain.hasCommitResult());
}

TEST(DdmChainReplies, AbsentItemsGiveZeroOrEmpty) {
  const std::vector<std::pair<const char*, std::vector<Bytes>>> chains = {
      {"empty chain", {}},
      {"reply data without a manager-level list",
       {dss(2, 1, replyMessage(0x1443, ll(0x115E, {})))}},
      {"a manager-level list outside the reply data",
       {dss(2, 1, replyMessage(0x124B, ll(0x1404, cat({u2(0x1440), u2(5)}))))}},
  };
  for (const auto& [label, wires] : chains) {
    DdmChain chain = replyChain(wires);
    EXPECT_TRUE(chain.managerLevels().values().empty()) << label;
    EXPECT_EQ(chain.find(0x1443), nullptr) << label;
    EXPECT_EQ(chain.commitResult(), 0) << label;
    EXPECT_EQ(chain.securityMechanism(), 0) << label;
    EXPECT_EQ(chain.severityCode(), 0) << label;
    EXPECT_EQ(chain.securityCheckCode(), 0) << label;
    EXPECT_EQ(chain.releaseLevel().getLength(), 4u) << label;
    EXPECT_EQ(chain.externalName().codePoint(), 0x115E) << label;
  }
}

}  // namespace
