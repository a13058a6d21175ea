// The remote-operation partner as a session over whole records, with literal request and reply
// bytes.

#include "hostsim/network/roc_partner.h"

#include <gtest/gtest.h>

#include "common/appc_frames.h"
#include "hostsim/base/record_reader.h"
#include "hostsim/base/sim_log.h"
#include "hostsim/model/host_model.h"
#include "hostsim/programs/host_programs.h"
#include "hostsim/programs/user_spaces.h"
#include "hostsim/testing/program_call_fixture.h"
#include "hostsim/testing/raw_client.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::testing {
namespace {

// A request of correlation id 7: the headers with their lengths, 13, the empty 0x4002 item, the
// function, the item count and the items.
Bytes request(std::uint32_t function, std::uint16_t count, const Bytes& items = {}) {
  Bytes r = hex("0000 0001 0000 0002 0007 0000 0004 0007 000d 4002 0000 00000000 0000") + items;
  putU16BE(r.data(), static_cast<std::uint16_t>(r.size()));
  putU16BE(r.data() + 4, static_cast<std::uint16_t>(r.size() - 4));
  putU16BE(r.data() + 10, static_cast<std::uint16_t>(r.size() - 10));
  putU32BE(r.data() + 22, function);
  putU16BE(r.data() + 26, count);
  return r;
}

Bytes item(std::uint16_t codePoint, const Bytes& value) {
  Bytes i(4);
  putU16BE(i.data(), codePoint);
  putU16BE(i.data() + 2, static_cast<std::uint16_t>(value.size()));
  return i + value;
}

Bytes words(std::initializer_list<std::uint16_t> values) {
  Bytes out;
  for (std::uint16_t v : values) out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
  return out;
}

Bytes callRequest(const std::string& program, const Bytes& data, const Bytes& descriptors) {
  return request(0x1403, 3,
                 item(0x4002, ebcdic(program)) + item(0x4008, data) + item(0x4009, descriptors));
}

// A program that adds 1 to every byte of its input/output parameters and fails for an empty one.
bool increment(HostCall& call, std::vector<ProgramParameter>& parameters) {
  for (auto& p : parameters) {
    if (p.usage == 3 && p.data.empty()) return call.fail("CPF3C21", "Empty parameter.");
    if (p.usage == 3)
      for (auto& b : p.data) ++b;
  }
  return true;
}

class RocPartnerTest : public ::testing::Test {
 protected:
  RocPartnerTest() {
    model.setUser(userProfile("ALICE", "SECRET"));
    UserProfile hans = userProfile("HANS", "HANSPW");
    hans.ccsid = 273;
    model.setUser(hans);
    UserProfile old = userProfile("OLDPW", "OLDPW");
    old.expired = true;
    model.setUser(old);
    addJobCommands(programs);
    programs.addProgram("QGPL", "ECHO", increment);
  }

  RocPartnerSession session(const std::string& user = "ALICE",
                            const std::string& password = "SECRET") {
    return RocPartnerSession(services, 1, user, password);
  }

  HostModel model;
  HostPrograms programs;
  FaultPlan faults;
  SimLog log;
  HostServices services{model, programs, faults, log};
};

TEST_F(RocPartnerTest, AttributesTellTheJobCcsid) {
  EXPECT_EQ(session().onRecord(request(0x400, 0)).record,
            hex("0018 0001 0014 0003 0007 000e 0005 0007 400b 0000 00000025"));
  EXPECT_EQ(session("hans", "hanspw").onRecord(request(0x400, 0)).record,
            hex("0018 0001 0014 0003 0007 000e 0005 0007 400b 0000 00000111"));
}

TEST_F(RocPartnerTest, ACommandThatRunsIsAnsweredWithAStatus) {
  auto s = session();
  EXPECT_EQ(s.onRecord(request(0x1301, 1, item(0x4002, ebcdic("CHGJOB INQMSGRPY(*DFT)")))).record,
            hex("0014 0001 0010 0003 0007 000a 0005 0007 4000 0000"));
}

TEST_F(RocPartnerTest, AFailedCommandBringsTheReturnCodeAndTheHostMessages) {
  const Bytes text = ebcdic("Library NOSUCH not found.");
  const Bytes message = ebcdic("CPF2110") + ebcdic("15") + hex("0028") + ebcdic("QCPFMSG", 10) +
                        ebcdic("QSYS", 10) + hex("0000 0019") + text;
  Bytes want =
      hex("0000 0001 0000 0003 0007 0000 0005 0007 4001 00000400 0001 400a 0001") + message;
  putU16BE(want.data(), static_cast<std::uint16_t>(want.size()));
  putU16BE(want.data() + 4, static_cast<std::uint16_t>(want.size() - 4));
  putU16BE(want.data() + 10, static_cast<std::uint16_t>(want.size() - 10));
  EXPECT_EQ(session().onRecord(request(0x1301, 1, item(0x4002, ebcdic("ADDLIBLE NOSUCH")))).record,
            want);
}

TEST_F(RocPartnerTest, AProgramCallReturnsItsDataWithTheOutputParametersWritten) {
  // Parameter 1 input (bytes 0-1), parameter 2 input/output (bytes 2-4), byte 5 is not a
  // parameter; the program name goes whole, and without a library it is *LIBL.
  for (const char* name : {"*LIBL/ECHO", "QGPL/ECHO", "echo"}) {
    Bytes reply = session()
                      .onRecord(callRequest(name, hex("0102 030405 06"), words({0, 2, 1, 2, 3, 3})))
                      .record;
    EXPECT_EQ(reply, hex("001a 0001 0016 0003 0007 0010 0005 0007 4008 0006 0102 040506 06"))
        << name;
  }
  // The data come back whole, also the byte that a call of 512 bytes adds.
  Bytes reply = session().onRecord(callRequest("*LIBL/ECHO", hex("00"), words({}))).record;
  EXPECT_EQ(reply, hex("0015 0001 0011 0003 0007 000b 0005 0007 4008 0001 00"));
}

TEST_F(RocPartnerTest, AFailedProgramCallBringsTheHostMessages) {
  for (const char* name : {"*LIBL/NOSUCH", "BAD NAME/ECHO", "*LIBL/ECHO"}) {
    // ECHO fails for its empty parameter.
    Bytes reply = session().onRecord(callRequest(name, hex("01"), words({1, 0, 3}))).record;
    ASSERT_GT(reply.size(), 28u) << name;
    EXPECT_EQ(Bytes(reply.begin() + 16, reply.begin() + 28), hex("4001 00000500 0001 400a 0001"))
        << name;
  }
}

TEST_F(RocPartnerTest, FaultsLeaveTheCcsidOutOrChangeTheDataLength) {
  auto s = session();
  ReplyFault omit;
  omit.omitCodePoint = 0x400B;
  EXPECT_EQ(s.onRecord(request(0x400, 0), omit).record,
            hex("0014 0001 0010 0003 0007 000a 0005 0007 4000 0000"));
  ReplyFault shorter;
  shorter.dataLength = 1;
  EXPECT_EQ(s.onRecord(callRequest("ECHO", hex("0102"), words({0, 2, 3})), shorter).record,
            hex("0015 0001 0011 0003 0007 000b 0005 0007 4008 0001 02"));
  ReplyFault longer;
  longer.dataLength = 4;
  EXPECT_EQ(s.onRecord(callRequest("ECHO", hex("0102"), words({0, 2, 3})), longer).record,
            hex("0018 0001 0014 0003 0007 000e 0005 0007 4008 0004 0203 eeee"));
}

TEST_F(RocPartnerTest, ARefusedSignOnAnswersEveryRecordWithTheSecurityStatus) {
  faults.add("server=appc user=BOB refuse=1/1");
  model.setUser(userProfile("BOB", "BOBPW"));
  for (auto [user, password] : {std::pair{"ALICE", "WRONG"}, std::pair{"NOBODY", "SECRET"},
                                std::pair{"OLDPW", "OLDPW"}, std::pair{"BOB", "BOBPW"}}) {
    auto s = session(user, password);
    EXPECT_FALSE(s.signedOn()) << user;
    for (int i = 0; i < 2; ++i) {
      AppcAnswer answer = s.onRecord(request(0x400, 0));
      EXPECT_EQ(answer.status, appc::kSecurityNotValid) << user;
      EXPECT_EQ(answer.sense, kSenseSecurityNotValid);
      EXPECT_TRUE(answer.record.empty());
    }
  }
  // Passwords compare without regard to case.
  EXPECT_TRUE(session("alice", "secret").signedOn());
}

TEST_F(RocPartnerTest, MalformedRequestsAreRefused) {
  const Bytes good = request(0x400, 0);
  auto changed = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  Bytes manyDescriptors;  // each of them the whole data
  for (std::size_t i = 0; i <= kMaxProgramParameters; ++i)
    manyDescriptors = manyDescriptors + words({0, 1, 3});
  const struct {
    const char* what;
    Bytes record;
  } cases[] = {
      {"empty", {}},
      {"envelope length", changed(1, 0x1b)},
      {"envelope constant", changed(3, 2)},
      {"outer length too long", changed(5, 0x19)},
      {"outer length short of the envelope", changed(5, 0x17)},
      {"outer code point", changed(7, 3)},
      {"inner code point", changed(13, 5)},
      {"inner correlation id", changed(15, 8)},
      {"marker", changed(17, 12)},
      {"empty item not empty", changed(21, 1)},
      {"unknown function", changed(24, 5)},
      {"attributes with an item", request(0x400, 1, item(0x4002, {}))},
      {"count beyond the items", request(0x1301, 2, item(0x4002, ebcdic("X")))},
      {"item length beyond the record", request(0x1301, 1, hex("4002 0009 e7"))},
      {"command without its text", request(0x1301, 1, item(0x4008, ebcdic("X")))},
      {"unknown item", request(0x1301, 1, item(0x4003, hex("00")))},
      {"call with items out of order",
       request(0x1403, 3,
               item(0x4008, hex("00")) + item(0x4002, ebcdic("ECHO")) + item(0x4009, {}))},
      {"descriptors not whole", callRequest("ECHO", hex("00"), hex("0000 0001"))},
      {"descriptor beyond the data", callRequest("ECHO", hex("00"), words({0, 2, 3}))},
      {"usage 4", callRequest("ECHO", hex("00"), words({0, 1, 4}))},
      {"more parameters than a call takes", callRequest("ECHO", hex("00"), manyDescriptors)},
      {"trailing bytes", good + hex("00")},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(session().onRecord(c.record), MalformedRecord) << c.what;
  }
}

TEST_F(RocPartnerTest, TheFunctionIsReadFromItsPlace) {
  EXPECT_EQ(RocPartnerSession::functionOf(request(0x1403, 0)), 0x1403);
  EXPECT_EQ(RocPartnerSession::functionOf(hex("0000 0001")), std::nullopt);
  EXPECT_EQ(RocPartnerSession::functionOf(request(0x10000, 0)), std::nullopt);
}

}  // namespace
}  // namespace merl::hostsim::testing
