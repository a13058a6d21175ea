// The simulated host's servers over real sockets, with literal request and reply bytes.

#include <gtest/gtest.h>

#include <thread>

#include "hostsim/testing/host_fixture.h"
#include "platform/base/byte_order.h"

namespace merl::hostsim::testing {
namespace {

Bytes slice(const Bytes& b, std::size_t from, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The (id, severity) pairs of the messages in a run-command reply, read by the layout.
std::vector<std::pair<std::string, int>> messagesOf(const Bytes& reply) {
  std::vector<std::pair<std::string, int>> out;
  std::size_t pos = 24;
  for (int i = 0; i < getU16BE(reply.data() + 22); ++i) {
    std::uint32_t len = getU32BE(reply.data() + pos);
    std::string id;
    for (std::size_t k = 0; k < 7; ++k) {
      std::uint8_t e = reply[pos + 6 + k];
      id += e >= 0xF0                ? char('0' + (e - 0xF0))
            : e >= 0xC1 && e <= 0xC9 ? char('A' + e - 0xC1)
            : e >= 0xD1 && e <= 0xD9 ? char('J' + e - 0xD1)
            : e >= 0xE2 && e <= 0xE9 ? char('S' + e - 0xE2)
                                     : '?';
    }
    out.emplace_back(id, getU16BE(reply.data() + pos + 15));
    pos += len;
  }
  EXPECT_EQ(pos, reply.size());
  return out;
}

TEST_F(HostFixture, SignOnIsAnsweredByTheCredentials) {
  struct Case {
    const char* user;
    const char* password;
    const char* codes;
  } cases[] = {
      {"ALICE", "SECRET", "0000 0000"},  {"ALICE", "SECRETS", "0003 000b"},
      {"NOBODY", "SECRET", "0002 0001"}, {"OLDPW", "OLDPW", "0003 000d"},
      {"OLDPW", "WRONG", "0003 000b"},   {"BOB", "BOBPW", "0000 0000"},
  };
  for (auto [kind, sid] :
       {std::pair{ServerKind::kRemoteCommand, "e008"}, std::pair{ServerKind::kCentral, "e000"}}) {
    for (const auto& c : cases) {
      RawClient client(port(kind));
      Bytes reply = signOn(client, getU16BE(hex(sid).data()), c.user, c.password);
      EXPECT_EQ(reply, hex(std::string("00000018 0000") + sid + "00000000 00000001 0004 f002") +
                           hex(c.codes))
          << sid << " " << c.user << "/" << c.password;
    }
  }
}

TEST_F(HostFixture, SeedsReplyCarriesAFreshServerSeed) {
  RawClient c(port(ServerKind::kRemoteCommand));
  Bytes request = hex("0000001c 0000 e008 00000000 00000001 0008 7001 00000000 12345678");
  Bytes first = c.exchange(request);
  Bytes second = c.exchange(request);
  EXPECT_EQ(slice(first, 0, 24), hex("00000020 0000 e008 00000000 00000001 000c f001 0000 0000"));
  EXPECT_NE(slice(first, 24, 8), slice(second, 24, 8));
}

TEST_F(HostFixture, StartServerWithoutSeedsIsASequenceError) {
  RawClient c(port(ServerKind::kRemoteCommand));
  Bytes reply =
      c.exchange(hex("00000034 0000 e008 00000000 00000001 0020 7002 01 01 00000010 1104") +
                 ebcdic("ALICE", 10) + hex("0000000e 1105 0102030405060708"));
  EXPECT_EQ(reply, hex("00000018 0000 e008 00000000 00000001 0004 f002 0004 0001"));
}

TEST_F(HostFixture, RemoteCommandAttributesGiveCcsidAndVersion) {
  auto c = commandSession();
  Bytes reply = c->exchange(
      hex("00000022 0000 e008 00000000 00000001 000e 1001 00000025 f2f9f2f4 00000001 0000"));
  EXPECT_EQ(reply, hex("00000024 0000 e008 00000000 00000001 0010 8001 0000 00000025 f2f9f2f4"
                       "00070300 000a"));
}

TEST_F(HostFixture, CommandsAnswerWithHostMessages) {
  auto c = commandSession();
  // Unknown command: a diagnostic and an escape message of severity 30, as a host answers.
  Bytes reply = c->exchange(runCommandRequest("NOSUCHCMD"));
  ASSERT_GE(reply.size(), 65u);
  EXPECT_EQ(slice(reply, 0, 24), hex("000000") + Bytes{reply[3]} +
                                     hex("0000 e008 00000000 00000001 0004 8002 0400 0002"));
  EXPECT_EQ(slice(reply, 28, 35), hex("1102") + ebcdic("CPD0030") + ebcdic("02") + hex("001e") +
                                      ebcdic("QCPFMSG", 10) + ebcdic("QSYS", 10) + hex("0000"));
  std::uint16_t textLength = getU16BE(reply.data() + 24 + 39);
  EXPECT_EQ(slice(reply, 24 + 41, textLength),
            ebcdic("Command NOSUCHCMD in library *LIBL not found."));

  struct Case {
    const char* command;
    std::uint16_t returnCode;
    std::vector<std::pair<std::string, int>> messages;
  } cases[] = {
      {"CRTLIB MYLIB", 0, {{"CPC2102", 0}}},
      {"CRTLIB MYLIB", 0x400, {{"CPF2111", 40}}},
      {"ADDLIBLE LIB(MYLIB)", 0, {{"CPC2196", 0}}},
      {"ADDLIBLE MYLIB", 0x400, {{"CPF2103", 40}}},
      {"ADDLIBLE NOLIB", 0x400, {{"CPF2110", 40}}},
      {"ADDLIBLE LIB(MYLIB) COLOUR(RED)", 0x400, {{"CPD0043", 30}, {"CPF0001", 30}}},
      {"ADDLIBLE", 0x400, {{"CPD0072", 30}, {"CPF0001", 30}}},
      {"ADDLIBLE LIB(MYLIB", 0x400, {{"CPD0013", 30}, {"CPF0001", 30}}},
      {"RMVLIBLE MYLIB", 0, {{"CPC2197", 0}}},
      {"RMVLIBLE MYLIB", 0x400, {{"CPF2104", 40}}},
      {"CHGCURLIB MYLIB", 0, {{"CPC2198", 0}}},
      {"CHGLIBL LIBL(QGPL MYLIB)", 0x400, {{"CPF2103", 40}}},  // MYLIB is the current library
      {"CHGLIBL LIBL(QGPL QTEMP) CURLIB(*CRTDFT)", 0, {{"CPC2101", 0}}},
      {"CHGJOB INQMSGRPY(*DFT)", 0, {}},
      {"CHGJOB CCSID(4711)", 0x400, {{"CPF1845", 40}}},
      {"CALL PGM(QSYS/QCNSKSVR) PARM('a' 'b')", 0, {}},
      {"CALL PGM(QSYS/NOPGM)", 0x400, {{"CPF9811", 40}}},
  };
  for (const auto& k : cases) {
    Bytes r = c->exchange(runCommandRequest(k.command));
    EXPECT_EQ(getU16BE(r.data() + 18), 0x8002) << k.command;
    EXPECT_EQ(getU16BE(r.data() + 20), k.returnCode) << k.command;
    EXPECT_EQ(messagesOf(r), k.messages) << k.command;
  }
}

TEST_F(HostFixture, JobInformationCallReturnsTheJobCcsid) {
  for (auto [user, password, ccsid] :
       {std::tuple{"ALICE", "SECRET", 37u}, std::tuple{"HANS", "HANSPW", 273u}}) {
    auto c = commandSession(user, password);
    Bytes reply = c->exchange(jobInformationRequest());
    ASSERT_EQ(reply.size(), 36u + 372u);
    EXPECT_EQ(slice(reply, 0, 36), hex("00000198 0000 e008 00000000 00000001 0004 8003 0000 0001"
                                       "00000180 1103 00000174 0002"));
    EXPECT_EQ(getU32BE(reply.data() + 336), ccsid) << user;
    EXPECT_EQ(slice(reply, 36 + 18, 10), ebcdic(user, 10));
  }
}

TEST_F(HostFixture, ProgramCallReturnsOutputParameters) {
  // A program of the test: parameter 1 in, parameter 2 out (the input reversed), parameter 3
  // in and out (each byte plus one).
  host->programs().addProgram("TESTLIB", "REVERSE",
                              [](HostCall&, std::vector<ProgramParameter>& p) {
                                p[1].data.assign(p[0].data.rbegin(), p[0].data.rend());
                                for (auto& b : p[2].data) ++b;
                                return true;
                              });
  auto c = commandSession();
  for (const char* cmd : {"CRTLIB TESTLIB", "ADDLIBLE TESTLIB"}) {
    EXPECT_EQ(getU16BE(c->exchange(runCommandRequest(cmd)).data() + 20), 0) << cmd;
  }
  Bytes params = hex("0003") + hex("00000011 1103 00000005 0001 0102030405") +
                 hex("0000000c 1103 00000005 0002") + hex("0000000e 1103 00000002 0003 0a0b");
  for (const char* lib : {"*LIBL", "TESTLIB"}) {
    Bytes request = hex("00000056 0000 e008 00000000 00000001 0042 1003") + ebcdic("REVERSE", 10) +
                    ebcdic(lib, 10) + hex("00") + params;
    EXPECT_EQ(c->exchange(request), hex("00000037 0000 e008 00000000 00000001 0004 8003 0000 0002"
                                        "00000011 1103 00000005 0002 0504030201"
                                        "0000000e 1103 00000002 0003 0b0c"))
        << lib;
  }
  // Not found: the messages reply instead of the parameters.
  Bytes missing = c->exchange(hex("00000056 0000 e008 00000000 00000001 0042 1003") +
                              ebcdic("NOPGM", 10) + ebcdic("*LIBL", 10) + hex("00") + params);
  EXPECT_EQ(getU16BE(missing.data() + 18), 0x8002);
  EXPECT_EQ(messagesOf(missing), (std::vector<std::pair<std::string, int>>{{"CPF9811", 40}}));
}

TEST_F(HostFixture, CentralServerSendsConversionTables) {
  RawClient c(port(ServerKind::kCentral));
  ASSERT_EQ(signOn(c, 0xE000, "ALICE", "SECRET"),
            hex("00000018 0000 e000 00000000 00000001 0004 f002 0000 0000"));
  Bytes attributes =
      c.exchange(hex("00000026 0000 e000 00000000 00000001 0012 1301 0000 0000"
                     "000004e4 00000001 0000 0000 0000"));
  EXPECT_EQ(attributes, hex("00000020 0000 e000 00000000 00000001 000c 9301 0000 00000025"
                            "00070300 000a"));
  Bytes ascending;
  for (int i = 0; i < 256; ++i) ascending.push_back(static_cast<std::uint8_t>(i));
  auto tableRequest = [&](const char* ccsids) {
    return hex("00000128 0000 e000 00000000 00000001 0114 1201 0000") + hex(ccsids) +
           hex("0001 0001 00000106 0004") + ascending;
  };
  Bytes table = c.exchange(tableRequest("00000025 000001f4"));
  ASSERT_EQ(table.size(), 28u + 262u);
  EXPECT_EQ(slice(table, 0, 34), hex("00000122 0000 e000 00000000 00000001 0008 9201 0000 0000"
                                     "000001f4 00000106 0004"));
  EXPECT_EQ(table[34 + 0x5A], 0x4F);  // '!' of CCSID 37 is 0x4F in 500
  EXPECT_EQ(table[34 + 0xBA], 0x4A);  // '['
  EXPECT_EQ(table[34 + 0xC1], 0xC1);  // 'A'
  // A CCSID the host cannot convert: return code 2 and no table.
  EXPECT_EQ(c.exchange(tableRequest("00000025 000004b8")),
            hex("0000001c 0000 e000 00000000 00000001 0008 9201 0002 0000 000004b8"));
  c.send(hex("00000014 0000 e000 00000000 00000001 0000 1400"));
  EXPECT_TRUE(c.closedByPeer());
}

Bytes changePasswordRequest(const char* user, const char* oldPw, const char* newPw) {
  return hex("00000045 0000 e009 00000000 00000001 0001 7005 00 00000010 1104") + ebcdic(user, 10) +
         hex("00000010 1105") + ebcdic(oldPw, 10) + hex("00000010 110d") + ebcdic(newPw, 10);
}

TEST_F(HostFixture, SignonServerChangesPasswords) {
  RawClient s(port(ServerKind::kSignon));
  EXPECT_EQ(s.exchange(hex("00000026 0000 e009 00000000 00000001 0012 7003 0000000a 1101 00000001"
                           "00000008 1102 0000")),
            hex("0000002a 0000 e009 00000000 00000001 0004 f003 0000 0000 0000000a 1101 00070300"
                "00000008 1102 000a"));
  struct Case {
    const char* user;
    const char* oldPw;
    const char* newPw;
    const char* codes;
  } cases[] = {
      {"NOBODY", "X", "Y", "0002 0001"},         {"OLDPW", "WRONG", "NEWPW", "0003 000b"},
      {"OLDPW", "oldpw", "", "0003 0015"},       {"OLDPW", "oldpw", "OLDPW", "0003 0016"},
      {"OLDPW", "oldpw", "newpw1", "0000 0000"},  // case does not matter to the host
  };
  for (const auto& k : cases) {
    EXPECT_EQ(s.exchange(changePasswordRequest(k.user, k.oldPw, k.newPw)),
              hex("00000018 0000 e009 00000000 00000001 0004 f005") + hex(k.codes))
        << k.user << " " << k.oldPw << " -> " << k.newPw;
  }
  s.send(hex("00000014 0000 e009 00000000 00000001 0000 7006"));
  EXPECT_TRUE(s.closedByPeer());

  // The expired password is gone; the new one signs on.
  RawClient old(port(ServerKind::kRemoteCommand));
  EXPECT_EQ(slice(signOn(old, 0xE008, "OLDPW", "OLDPW"), 20, 4), hex("0003 000b"));
  commandSession("OLDPW", "NEWPW1");
}

TEST_F(HostFixture, MalformedRecordClosesOnlyItsConnection) {
  auto good = commandSession();
  const std::string signon = "00000034 0000 e008 00000000 00000001 0020 7002 01 01";
  struct Case {
    const char* what;
    Bytes record;
  } cases[] = {
      {"length below the header", hex("00000010 0000 e008 00000000 00000001")},
      {"length beyond the limit", hex("7fffffff 0000 e008 00000000 00000001 0000 1002")},
      {"other server's id", hex("0000001c 0000 e000 00000000 00000001 0008 7001 0000000000000000")},
      {"header id", hex("0000001c 0001 e008 00000000 00000001 0008 7001 0000000000000000")},
      {"template length", hex("0000001c 0000 e008 00000000 00000001 0007 7001 0000000000000000")},
      {"unknown request", hex("00000014 0000 e008 00000000 00000001 0000 1999")},
      {"seeds too long", hex("0000001d 0000 e008 00000000 00000001 0009 7001 000000000000000000")},
      {"command before sign-on", runCommandRequest("CRTLIB X")},
      {"item beyond the record",
       hex(signon + "00000040 1104") + ebcdic("ALICE", 10) + hex("0000000e 1105 0000000000000000")},
      {"item length below 6",
       hex(signon + "00000002 1104") + ebcdic("ALICE", 10) + hex("0000000e 1105 0000000000000000")},
      {"substitute of 7 bytes",
       hex("00000033 0000 e008 00000000 00000001 001f 7002 01 01 00000010 1104") +
           ebcdic("ALICE", 10) + hex("0000000d 1105 00000000000000")},
  };
  for (const auto& k : cases) {
    RawClient bad(port(ServerKind::kRemoteCommand));
    bad.send(k.record);
    EXPECT_TRUE(bad.closedByPeer()) << k.what;
    // The signed-on neighbour is served as before.
    EXPECT_EQ(getU16BE(good->exchange(runCommandRequest("CHGJOB INQMSGRPY(*DFT)")).data() + 20), 0)
        << k.what;
  }
  // Malformed after sign-on: a call with a parameter usage of 7, and a count beyond the items.
  for (const Bytes& call :
       {hex("00000037 0000 e008 00000000 00000001 0023 1003") + ebcdic("QCNSKSVR", 10) +
            ebcdic("QSYS", 10) + hex("00 0001 0000000c 1103 00000000 0007"),
        hex("00000037 0000 e008 00000000 00000001 0023 1003") + ebcdic("QCNSKSVR", 10) +
            ebcdic("QSYS", 10) + hex("00 0002 0000000c 1103 00000000 0002")}) {
    auto c = commandSession("BOB", "BOBPW");
    c->send(call);
    EXPECT_TRUE(c->closedByPeer());
  }
  EXPECT_EQ(getU16BE(good->exchange(runCommandRequest("CHGJOB")).data() + 20), 0);
}

TEST_F(HostFixture, ServesSeveralClientsAtOnce) {
  constexpr int kClients = 8;
  constexpr int kCommands = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      try {
        RawClient c(port(ServerKind::kRemoteCommand));
        if (signOn(c, 0xE008, i % 2 ? "ALICE" : "BOB", i % 2 ? "SECRET" : "BOBPW") !=
            hex("00000018 0000 e008 00000000 00000001 0004 f002 0000 0000")) {
          ++failures;
          return;
        }
        std::string lib = "LIB" + std::to_string(i);
        c.exchange(runCommandRequest("CRTLIB " + lib));
        for (int k = 0; k < kCommands; ++k) {
          // Each job has a library list of its own: the first add works, the rest find the
          // library there already.
          Bytes r = c.exchange(runCommandRequest("ADDLIBLE " + lib));
          if (getU16BE(r.data() + 20) != (k == 0 ? 0 : 0x400)) ++failures;
        }
      } catch (const std::exception&) {
        ++failures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST_F(HostFixture, EndRequestClosesTheSession) {
  auto c = commandSession();
  c->send(hex("00000014 0000 e008 00000000 00000001 0000 1004"));
  Bytes extra;
  EXPECT_TRUE(c->closedByPeer(merl::testing::kWaitBound, &extra));
  EXPECT_TRUE(extra.empty());
}

}  // namespace
}  // namespace merl::hostsim::testing
