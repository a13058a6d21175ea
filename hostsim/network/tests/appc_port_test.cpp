// The APPC port over real sockets, through the workstation's APPC library stand-in (which frames
// each record), with literal remote-operation bytes; and the dispatcher through the
// remote-command server.

#include "hostsim/network/appc_port.h"

#include <gtest/gtest.h>

#include "common/appc_frames.h"
#include "hostsim/ddm/ddm_server_session.h"
#include "hostsim/network/roc_partner.h"
#include "hostsim/testing/ddm_test_bytes.h"
#include "hostsim/testing/host_fixture.h"
#include "platform/base/byte_order.h"
#include "outside/gwqcvcc9/gwqcvcc9.h"
#include "platform/net/hosts_file.h"

namespace merl::hostsim::testing {
namespace {

const Bytes kAttributeRequest =
    hex("001c 0001 0018 0002 0007 0012 0004 0007 000d 4002 0000 00000400 0000");

class AppcPortTest : public HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    net::writeHostsEntry("APPCHOST", "127.0.0.1", host->portOffset());
  }

  // Starts a conversation with `tp`; returns the library's code.
  int allocate(const char* tp, const char* user = "ALICE", const char* password = "SECRET") {
    return CvccInitConv(tp, "APPCHOST", "", "#INTER", 2, 0, 3, user, password, &id);
  }

  // Sends one record and reads the answer into `reply`; the read's code.
  int exchange(const Bytes& record, Bytes& reply) {
    if (int code = write(record, 1)) return code;
    return read(reply);
  }

  int write(const Bytes& record, char flag) {
    return CvccWriteConv(id, record.data(), static_cast<std::uint32_t>(record.size()), flag, 0);
  }

  // Reads one record into `reply`; the read's code.
  int read(Bytes& reply) {
    reply.assign(appc::kMaxRecord, 0);
    std::uint32_t got = 0;
    std::int32_t status = 0, requestToSend = 0;
    int code = CvccReadConv(id, reply.data(), static_cast<std::uint32_t>(reply.size()), 2, &got,
                            &status, &requestToSend);
    reply.resize(got);
    return code;
  }

  std::uint32_t id = 0;
};

TEST_F(AppcPortTest, RemoteOperationsAreAnsweredRecordByRecord) {
  ASSERT_EQ(allocate(kRocPartnerName), 0);
  Bytes reply;
  ASSERT_EQ(exchange(kAttributeRequest, reply), 0);
  EXPECT_EQ(reply, hex("0018 0001 0014 0003 0007 000e 0005 0007 400b 0000 00000025"));
  ASSERT_EQ(exchange(kAttributeRequest, reply), 0);  // the conversation goes on
  EXPECT_EQ(reply.size(), 24u);
  // A malformed record ends the conversation.
  EXPECT_EQ(exchange(hex("0004 0001"), reply), appc::kConversationEnded);
  EXPECT_EQ(CvccTermConv(id), 0);
}

TEST_F(AppcPortTest, AnUnknownTransactionProgramIsRefusedWithItsSenseData) {
  EXPECT_EQ(allocate("NOSUCHTP"), appc::kSenseData);
  std::uint32_t sense = 0;
  ASSERT_EQ(CvccGetSenseData(id, &sense), 0);
  EXPECT_EQ(sense, kSenseTpNotRecognized);
  CvccTermConv(id);
}

TEST_F(AppcPortTest, ARefusedPasswordIsToldAtTheFirstReceive) {
  ASSERT_EQ(allocate(kRocPartnerName, "ALICE", "WRONG"), 0);
  Bytes reply;
  EXPECT_EQ(exchange(kAttributeRequest, reply), appc::kSecurityNotValid);
  std::uint32_t sense = 0;
  ASSERT_EQ(CvccGetSenseData(id, &sense), 0);
  EXPECT_EQ(sense, kSenseSecurityNotValid);
  EXPECT_EQ(CvccTermConv(id), 0);
}

TEST_F(AppcPortTest, FaultsApplyByFunction) {
  host->faults().add("server=appc request=0x400 shorten=10 times=1");
  host->faults().add("server=appc request=0x400 drop-after=1");
  ASSERT_EQ(allocate(kRocPartnerName), 0);
  Bytes reply;
  ASSERT_EQ(exchange(kAttributeRequest, reply), 0);
  EXPECT_EQ(reply, hex("000a 0001 0014 0003 0007"));
  EXPECT_EQ(exchange(kAttributeRequest, reply), appc::kConversationEnded);
  CvccTermConv(id);
}

TEST_F(AppcPortTest, DdmRequestsAreTheRecordsUpToTheOneFlaggedLast) {
  ASSERT_EQ(allocate(kDdmPartnerName), 0);
  // EXCSAT as the workstation sends it over APPC (no manager levels), in two records.
  const Bytes excsat =
      dss(0x01, 1,
          item(0x1041, item(0x115E, ebcdic("LMRG Client")) + item(0x115A, ebcdic("Version 2.00"))));
  ASSERT_EQ(write(Bytes(excsat.begin(), excsat.begin() + 10), 0), 0);
  Bytes reply;
  ASSERT_EQ(exchange(Bytes(excsat.begin() + 10, excsat.end()), reply), 0);
  EXPECT_EQ(reply, hex("0038 d002 0001 0032 1443 0019 115e") + ebcdic("000001/ALICE/GWQCDDMW") +
                       hex("000d 115a") + ebcdic("V07R03M00") + hex("0008 1404 1440 0005"));

  // A request longer than a record goes DSS by DSS, segment by segment; so does the reply.
  const Bytes request = segmentedRequest(
      2, item(0xD006, item(0xD103, ebcdic("CHGJOB " + std::string(70000, 'K') + "(1)"))));
  for (std::size_t at = 0; at < request.size(); at += 0x7FFF) {
    const std::size_t n = std::min<std::size_t>(0x7FFF, request.size() - at);
    ASSERT_EQ(write(Bytes(request.begin() + static_cast<std::ptrdiff_t>(at),
                          request.begin() + static_cast<std::ptrdiff_t>(at + n)),
                    at + n == request.size() ? 1 : 0),
              0);
  }
  Bytes wire;
  for (int piece = 0; piece < 3; ++piece) {
    ASSERT_EQ(read(reply), 0);
    EXPECT_EQ(reply.size() == 0x7FFF, piece < 2);
    EXPECT_EQ(getU16BE(reply.data()) == 0xFFFF, piece < 2);
    wire = wire + reply;
  }
  auto dss = splitChain(wire);
  ASSERT_EQ(dss.size(), 1u);
  EXPECT_EQ(dss[0].correlation, 2);
  EXPECT_EQ(itemsOf(dss[0].body).size(), 3u);  // command check, two host messages
  EXPECT_EQ(CvccTermConv(id), 0);
}

TEST_F(AppcPortTest, ARefusedDdmAllocationIsToldAtEveryReceive) {
  ASSERT_EQ(allocate(kDdmPartnerName, "ALICE", "WRONG"), 0);
  Bytes reply;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(exchange(excsatRequest(), reply), appc::kSecurityNotValid);
    std::uint32_t sense = 0;
    ASSERT_EQ(CvccGetSenseData(id, &sense), 0);
    EXPECT_EQ(sense, kSenseSecurityNotValid);
  }
  EXPECT_EQ(CvccTermConv(id), 0);
}

TEST_F(HostFixture, TheDispatcherAnswersThroughTheRemoteCommandServer) {
  auto c = commandSession();
  const Bytes data = hex("0102");
  auto u32 = [](std::uint32_t v) {
    Bytes b(4);
    putU32BE(b.data(), v);
    return b;
  };
  Bytes reply = c->exchange(callProgramRequest("KTXDSPCH", "*LIBL",
                                               {{3, data},
                                                {3, u32(2)},
                                                {3, ebcdic("*CURLIB", 10)},
                                                {3, ebcdic("VDEEDITWRD", 10)},
                                                {3, u32(0)},
                                                {3, ebcdic("", 10)},
                                                {3, ebcdic("ALIAS1", 9)},
                                                {3, u32(20)},
                                                {2, Bytes(20, 0)},
                                                {3, u32(1)}}));
  ASSERT_GE(reply.size(), 24u);
  EXPECT_EQ(getU16BE(reply.data() + 18), 0x8003);
  EXPECT_EQ(getU16BE(reply.data() + 20), 0);
  ASSERT_EQ(getU16BE(reply.data() + 22), 10);  // every parameter comes back
  // Walk to parameters 5 and 9.
  std::size_t pos = 24;
  std::vector<Bytes> values;
  while (pos + 12 <= reply.size()) {
    const std::uint32_t length = getU32BE(reply.data() + pos + 6);
    values.emplace_back(reply.begin() + pos + 12, reply.begin() + pos + 12 + length);
    pos += getU32BE(reply.data() + pos);
  }
  ASSERT_EQ(values.size(), 10u);
  EXPECT_EQ(values[4], u32(16));
  Bytes area = u32(2) + ebcdic("VDEEDITWRD") + data;
  area.resize(20, 0);
  EXPECT_EQ(values[8], area);
}

}  // namespace
}  // namespace merl::hostsim::testing
