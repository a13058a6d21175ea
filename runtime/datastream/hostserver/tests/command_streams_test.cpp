#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/datastream/hostserver/call_program_streams.h"
#include "runtime/datastream/hostserver/central_server_streams.h"
#include "runtime/datastream/hostserver/remote_command_streams.h"
#include "runtime/datastream/hostserver/tests/stream_bytes.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/host/translation/translation_manager.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace hostserver_test;

Bytes header(U4 total, U2 server, U2 templateLength, U2 id) {
  Bytes out;
  appendU4(out, total);
  appendU2(out, 0);
  appendU2(out, server);
  appendU4(out, 0);
  appendU4(out, 1);
  appendU2(out, templateLength);
  appendU2(out, id);
  return out;
}

Bytes countingBytes() {
  Bytes out;
  for (unsigned v = 0; v < 256; ++v) out.push_back(static_cast<unsigned char>(v));
  return out;
}

// A request whose body writes `bodyLength` bytes while it announces `announced` in all.
class MisjudgedRequest : public HostServerRequest {
 public:
  MisjudgedRequest(U4 announced, std::size_t bodyLength)
      : HostServerRequest(hostserver::kRemoteCommandServer, hostserver::kRunCommand, announced),
        bodyLength_(bodyLength) {}

 private:
  void composeBody(WireWriter& out) const override { out.fill(0x5A, bodyLength_); }
  std::size_t bodyLength_;
};

TEST(HostServerRequest, ABodyThatDisagreesWithItsLengthIsTheEncodeErrorAndNoOverrun) {
  for (std::size_t body : {0, 9, 11, 400}) {
    const MisjudgedRequest request(30, body);
    Bytes buffer(request.getLength() + 16, 0xEE);
    U4 pos = 0;
    EXPECT_THROW(request.compose(buffer.data(), pos), WireEncodeError) << body;
    EXPECT_EQ(Bytes(buffer.begin() + 30, buffer.end()), Bytes(16, 0xEE)) << body;
  }
  const MisjudgedRequest agreeing(30, 10);
  EXPECT_EQ(composed(agreeing),
            concat({header(30, hostserver::kRemoteCommandServer, 10, hostserver::kRunCommand),
                    Bytes(10, 0x5A)}));
}

const Bytes kProgram = ebcdic("PGM1      ");
const Bytes kLibrary = ebcdic("LIB       ");
std::vector<U2> callWords{105, 2, 0, 5, 1, 5, 100, 2};
const Bytes callData = [] {
  Bytes data(105, 0);
  for (int i = 0; i < 5; ++i) data[i] = static_cast<unsigned char>(0xA0 + i);
  return data;
}();

TEST(CommandRequests, ComposeTheirExactBytes) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<DsItem>()> make;
    Bytes expected;
  };
  const std::vector<Case> cases{
      {"run a 4-character command",
       [] { return std::make_unique<RunCommandRequest>("\xC1\xC2\xC3\xC4", 4); },
       concat({header(31, 0xE008, 11, 0x1002),
               {0, 0, 0, 0, 10, 0x11, 0x01},
               {0xC1, 0xC2, 0xC3, 0xC4}})},
      {"call with a 5-byte input and a 100-byte output parameter",
       [] {
         return std::make_unique<CallProgramRequest>(kProgram.data(), kLibrary.data(),
                                                     ParameterDescriptorList(callWords.data()),
                                                     callData.data());
       },
       concat({header(72, 0xE008, 52, 0x1003),
               kProgram,
               kLibrary,
               {0, 0, 2},
               {0, 0, 0, 17, 0x11, 0x03, 0, 0, 0, 5, 0, 1, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4},
               {0, 0, 0, 12, 0x11, 0x03, 0, 0, 0, 100, 0, 2}})},
      {"remote-command attributes of a workstation with CCSID 949",
       [] { return std::make_unique<RemoteCommandExchangeAttributesRequest>(949); },
       concat({header(34, 0xE008, 14, 0x1001),
               {0, 0, 0x03, 0xB5, 0xF2, 0xF9, 0xF8, 0xF6, 0, 0, 0, 1, 0, 0}})},
      {"central attributes of a workstation with CCSID 1252",
       [] { return std::make_unique<CentralExchangeAttributesRequest>(1252); },
       concat({header(38, 0xE000, 18, 0x1301),
               {0, 0, 0, 0, 0, 0, 0x04, 0xE4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}})},
      {"conversion table 37 to 500",
       [] { return std::make_unique<RetrieveConversionTableRequest>(37, 500); },
       concat({header(296, 0xE000, 276, 0x1201),
               {0, 0, 0, 0, 0, 37, 0, 0, 0x01, 0xF4, 0, 1, 0, 1, 0, 0, 0x01, 0x06, 0, 4},
               countingBytes()})},
      {"job information in CCSID 37", [] { return std::make_unique<RetrieveJobInfoRequest>(37); },
       concat({header(157, 0xE008, 137, 0x1003),
               ebcdic("QUSRJOBI  "),
               ebcdic("QSYS      "),
               {0, 0, 5},
               {0, 0, 0, 12, 0x11, 0x03, 0, 0, 0x01, 0x74, 0, 2},
               {0, 0, 0, 16, 0x11, 0x03, 0, 0, 0, 4, 0, 1, 0, 0, 0x01, 0x74},
               {0, 0, 0, 20, 0x11, 0x03, 0, 0, 0, 8, 0, 1},
               ebcdic("JOBI0400"),
               {0, 0, 0, 38, 0x11, 0x03, 0, 0, 0, 26, 0, 1},
               ebcdic("*" + std::string(25, ' ')),
               {0, 0, 0, 28, 0x11, 0x03, 0, 0, 0, 16, 0, 1},
               Bytes(16, 0x40)})},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<DsItem> request = c.make();
    EXPECT_EQ(request->getLength(), c.expected.size()) << c.name;
    EXPECT_EQ(composed(*request), c.expected) << c.name;
  }
}

TEST(CommandRequests, LanguageCodeFollowsTheWorkstationCcsid) {
  const std::pair<U2, Bytes> cases[] = {{932, {0xF2, 0xF9, 0xF6, 0xF2}},
                                        {936, {0xF2, 0xF9, 0xF8, 0xF9}},
                                        {1252, {0xF2, 0xF9, 0xF2, 0xF4}},
                                        {437, {0xF2, 0xF9, 0xF2, 0xF4}}};
  for (const auto& [ccsid, digits] : cases) {
    const Bytes bytes = composed(RemoteCommandExchangeAttributesRequest(ccsid));
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 28), digits) << ccsid;
  }
}

TEST(CommandRequests, WithoutAGivenCcsidTheWorkstationsIsSent) {
  const U2 workstation = DdmGlobal::translationManager()->workstationCcsid();
  const Bytes remote = composed(RemoteCommandExchangeAttributesRequest());
  const Bytes central = composed(CentralExchangeAttributesRequest());
  EXPECT_EQ(Bytes(remote.begin() + 20, remote.begin() + 24),
            (Bytes{0, 0, static_cast<unsigned char>(workstation >> 8),
                   static_cast<unsigned char>(workstation)}));
  EXPECT_EQ(Bytes(central.begin() + 24, central.begin() + 28),
            Bytes(remote.begin() + 20, remote.begin() + 24));
}

TEST(CommandRequests, RefuseWhatTheirLengthsCannotCarry) {
  const std::string longest(RunCommandRequest::kMaxCommandLength, '\x40');
  EXPECT_EQ(RunCommandRequest(longest.data(), RunCommandRequest::kMaxCommandLength).getLength(),
            27 + RunCommandRequest::kMaxCommandLength);
  const std::string tooLong(RunCommandRequest::kMaxCommandLength + 1, '\x40');
  EXPECT_THROW(RunCommandRequest(tooLong.data(), static_cast<U4>(tooLong.size())),
               IInvalidParameter);

  // A value to be sent must lie inside the caller's data length.
  std::vector<U2> words{4, 1, 0, 5, 1};
  const Bytes data(5, 0);
  EXPECT_THROW(CallProgramRequest(kProgram.data(), kLibrary.data(),
                                  ParameterDescriptorList(words.data()), data.data()),
               IInvalidParameter);
  // 25 input parameters of 3000 bytes each pass the 16-bit template length.
  std::vector<U2> many{30000, 25};
  for (int i = 0; i < 25; ++i) many.insert(many.end(), {0, 3000, 3});
  const Bytes big(30000, 0);
  EXPECT_THROW(CallProgramRequest(kProgram.data(), kLibrary.data(),
                                  ParameterDescriptorList(many.data()), big.data()),
               IInvalidParameter);
}

TEST(CommandReplies, AttributesAndJobInformation) {
  RemoteCommandExchangeAttributesReply attributes;
  U4 pos = 0;
  attributes.decompose(
      record(0x8001, {0, 0, 0, 0, 0x01, 0xF4, 0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x04, 0x02, 0x00}),
      pos);
  EXPECT_EQ(attributes.serverCcsid(), 500u);
  EXPECT_EQ(attributes.serverVersion(), 0x40200u);
  EXPECT_EQ(pos, 0u);

  Bytes receiver(16 + 372, 0);  // return code, count, the item head and the receiver
  receiver[16 + 300 + 2] = 0x01;
  receiver[16 + 300 + 3] = 0x25;
  RetrieveJobInfoReply job;
  job.decompose(record(0x8003, receiver), pos);
  EXPECT_EQ(job.returnCode(), 0);
  EXPECT_EQ(job.jobCcsid(), 0x125u);

  // A refusal carries no receiver.
  RetrieveJobInfoReply refused;
  refused.decompose(record(0x8003, {0, 5, 0, 0}), pos);
  EXPECT_EQ(refused.returnCode(), 5);
  EXPECT_EQ(refused.jobCcsid(), 0u);
}

// The output parameters of one reply: count at 22, items from 24.
Bytes outputReply(const std::vector<Bytes>& values) {
  Bytes body{0, 0};
  appendU2(body, static_cast<U2>(values.size()));
  for (const Bytes& value : values) {
    appendU4(body, static_cast<U4>(12 + value.size()));
    appendU2(body, 0x1103);
    appendU4(body, static_cast<U4>(value.size()));
    appendU2(body, 3);
    body.insert(body.end(), value.begin(), value.end());
  }
  return record(0x8003, body);
}

TEST(CallProgramReply, RepacksTheOutputParametersIntoTheCallersBuffer) {
  std::vector<U2> words{105, 2, 0, 5, 1, 5, 100, 2};
  Bytes data(105, 0xEE);
  // Two replies back to back: the first is consumed whole, so the second starts in place.
  const Bytes wire = concat({outputReply({{1, 2, 3}, {4, 5, 6, 7}}), outputReply({{9}, {}})});
  CallProgramReply reply(words.data(), data.data(), nullptr, 37);
  U4 pos = 0;
  reply.decompose(wire, pos);
  EXPECT_EQ(reply.returnCode(), 0u);
  EXPECT_EQ(words, (std::vector<U2>{7, 2, 0, 3, 3, 3, 4, 3}));
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 0xEE}));
  EXPECT_EQ(pos, 24u + 15 + 16);

  CallProgramReply second(words.data(), data.data(), nullptr, 37);
  second.decompose(wire, pos);
  EXPECT_EQ(pos, wire.size());
  EXPECT_EQ(words, (std::vector<U2>{1, 2, 0, 1, 3, 1, 0, 3}));
  EXPECT_EQ(data[0], 9);
}

TEST(CallProgramReply, RefusesMoreThanTheCallerHasRoomFor) {
  struct Case {
    const char* name;
    Bytes wire;
  };
  const std::vector<Case> cases{
      {"more parameters than the caller's list holds", outputReply({{1}, {2}, {3}})},
      {"more data than the caller's buffer holds", outputReply({{1, 2, 3, 4}, {5, 6}})},
      {"a value longer than its item",
       record(0x8003, {0, 0, 0, 1, 0, 0, 0, 13, 0x11, 0x03, 0, 0, 0, 2, 0, 3, 0x77})},
      {"an item beyond the record",
       record(0x8003, {0, 0, 0, 1, 0, 0, 0, 14, 0x11, 0x03, 0, 0, 0, 2, 0, 3, 0x77})},
      {"an item head cut off", record(0x8003, {0, 0, 0, 1, 0, 0, 0, 12, 0x11, 0x03, 0, 0})},
  };
  for (const Case& c : cases) {
    std::vector<U2> words{5, 2, 0, 2, 3, 2, 3, 3};
    const std::vector<U2> before = words;
    Bytes data(5, 0xEE);
    CallProgramReply reply(words.data(), data.data(), nullptr, 37);
    U4 pos = 0;
    EXPECT_THROW(reply.decompose(c.wire, pos), WvccCommException) << c.name;
    EXPECT_EQ(words, before) << c.name;
    EXPECT_EQ(data, Bytes(5, 0xEE)) << c.name;
  }
}

}  // namespace
