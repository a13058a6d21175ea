// Record files on the DDM server over real sockets, with literal DSS: open and its feedback,
// reads in key order, by record number and in blocks, blocked puts, record locks between jobs,
// commitment control as another job sees it, and files kept in the data directory.

#include <gtest/gtest.h>

#include <thread>

#include "hostsim/ddm/tests/ddm_fixture.h"
#include "hostsim/files/record_file.h"
#include "platform/base/byte_order.h"
#include "platform/base/merl_home.h"

namespace merl::hostsim::testing {
namespace {

constexpr std::uint8_t kInput = 0x20;
constexpr std::uint8_t kOutput = 0x10;
constexpr std::uint8_t kUpdate = 0x08;

Bytes ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A 20-byte record: the text, padded with dots.
Bytes rec(const std::string& text) {
  Bytes r = ascii(text);
  r.resize(20, '.');
  return r;
}

// The host-format part of a UFCB.
Bytes ufcb(const std::string& file, const std::string& library, std::uint8_t intent,
           std::uint16_t perBlock = 0, bool blocked = false, const std::string& member = "*FIRST") {
  Bytes u = ebcdic(file, 10) + ebcdic(library, 10) + ebcdic(member, 10);
  u.resize(0x3D, 0);
  u[0x2F] = intent;
  putU16BE(u.data() + 0x30, perBlock);
  if (blocked) u[0x38] = 0x20;
  return u;
}

Bytes openRequest(std::uint16_t correlation, const std::string& declared, const Bytes& ufcbBytes) {
  return dss(0x01, correlation,
             item(0xD011, item(0x1136, ascii(declared)) + item(0xD11F, ufcbBytes)));
}

// Get (0xD00C), by record number (0xD00D) or by key (0xD00E).
Bytes getRequest(std::uint16_t correlation, std::uint16_t command, std::uint8_t option,
                 const Bytes& control = {}, const std::string& declared = "QRX0") {
  return dss(0x01, correlation,
             item(command, item(0x1136, ascii(declared)) + item(0xD119, Bytes{option, 0, 0, 0}) +
                               item(0xD105, control)));
}

// A request that carries records: put (0xD012), put direct (0xD01C), update (0xD019) or force
// end of data (0xD00B), then the object DSS with the records, as the workstation chains them.
Bytes withRecords(std::uint16_t correlation, std::uint16_t command, const Bytes& records,
                  const std::string& declared = "QRX0", std::uint32_t number = 0) {
  Bytes params = item(0x1136, ascii(declared));
  if (command != 0xD012) params = params + item(0xD119, hex("02 00 00 0a"));
  if (command == 0xD012) params = params + item(0xD105, {});
  if (command == 0xD01C) params = params + item(0xD105, u32(number));
  return dss(0x51, correlation, item(command, params)) +
         segmentedDss(0x03, correlation, item(0xD405, records));
}

Bytes simpleRequest(std::uint16_t correlation, std::uint16_t command, const Bytes& params) {
  return dss(0x01, correlation, item(command, params));
}

const Bytes kCompleted = hex("000a 124b 0006 1149 0000");

// The I/O feedback: record number, records processed, the key.
Bytes ioFeedback(std::uint32_t number, std::uint16_t processed, const Bytes& key = {}) {
  return item(0xD402, Bytes(10, 0) + u32(number) + u16(processed) + Bytes(9, 0) + key);
}

Bytes readReply(std::uint16_t correlation, const Bytes& records, std::uint32_t number,
                std::uint16_t processed, const Bytes& key = {}) {
  return dss(0x52, correlation, kCompleted) +
         segmentedDss(0x03, correlation,
                      item(0xD405, records) + ioFeedback(number, processed, key));
}

Bytes endOfFile(std::uint16_t correlation) {
  return dss(0x52, correlation, hex("000a 120b 0006 1149 0004")) +
         dss(0x03, correlation, ioFeedback(0, 0));
}

Bytes completed(std::uint16_t correlation) { return dss(0x02, correlation, kCompleted); }

// A refusal: the reply message of severity 8 and a host message of type "15".
void expectRefusal(const Bytes& wire, std::uint16_t codePoint, const char* messageId,
                   const std::string& context = {}) {
  auto chain = splitChain(wire);
  ASSERT_FALSE(chain.empty()) << context;
  auto messages = itemsOf(chain[0].body);
  ASSERT_EQ(messages.size(), 2u) << context;
  EXPECT_EQ(messages[0], (std::pair{codePoint, hex("0006 1149 0008")})) << context;
  EXPECT_EQ(messages[1].first, 0xD201) << context;
  auto fields = itemsOf(messages[1].second);
  ASSERT_EQ(fields.size(), 4u) << context;
  EXPECT_EQ(fields[1].second, ebcdic(messageId)) << context;
  EXPECT_EQ(fields[3].second, ebcdic("15")) << context;
}

class DdmRecordsTest : public DdmFixture {
 protected:
  void SetUp() override {
    DdmFixture::SetUp();
    host->model().createLibrary("DDMLIB");
    host->model().createRecordFile("QGPL", "KEYED", {20, KeyDefinition{0, 4, true}});
    host->model().createRecordFile("DDMLIB", "PLAIN", {20, std::nullopt});
  }

  // Opens a file under a declared name (correlation id 10) and expects it opened.
  void open(RawClient& c, const Bytes& ufcbBytes, const std::string& declared = "QRX0") {
    auto reply = splitChain(c.exchangeChain(openRequest(10, declared, ufcbBytes)));
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[0].body, kCompleted);
  }

  // Puts records, unblocked, one request each.
  void putEach(RawClient& c, const std::vector<std::string>& texts,
               const std::string& declared = "QRX0") {
    for (const auto& text : texts) {
      auto reply = splitChain(c.exchangeChain(withRecords(11, 0xD012, rec(text), declared)));
      ASSERT_EQ(reply.size(), 2u);
      EXPECT_EQ(reply[0].body, kCompleted) << text;
    }
  }
};

Bytes closeRequest(std::uint16_t correlation, const std::string& declared = "QRX0") {
  return simpleRequest(correlation, 0xD004,
                       item(0x1136, ascii(declared)) + item(0xD121, hex("00")));
}

Bytes releaseRequest(std::uint16_t correlation, const std::string& declared) {
  return simpleRequest(correlation, 0xD016,
                       item(0x1136, ascii(declared)) + item(0xD119, hex("00 00 00 00")));
}

Bytes deleteRequest(std::uint16_t correlation, const std::string& declared) {
  return simpleRequest(correlation, 0xD007, item(0x1136, ascii(declared)));
}

// Commit (0x105A) or rollback (0x105B), and their answer with the disposition 1 or 2.
Bytes endRequest(std::uint16_t correlation, std::uint16_t command) {
  return simpleRequest(correlation, command, item(0x11B5, hex("f1")));
}
Bytes endReply(std::uint16_t correlation, std::uint8_t disposition) {
  return dss(0x02, correlation, hex("000f 220c 0006 1149 0000 0005 2115") + Bytes{disposition});
}

TEST_F(DdmRecordsTest, OpenAnswersWithTheOpenFeedback) {
  host->model().createRecordFile("DDMLIB", "WIDE", {100, std::nullopt});
  auto c = signedOn();
  // File, library, member, record length, buffers, records per block, commitment, slot.
  auto feedback = [](const std::string& file, const std::string& library, std::uint16_t length,
                     std::uint32_t in, std::uint32_t out, std::uint16_t perBlock,
                     std::uint8_t commit) {
    return Bytes{0} + ebcdic(file, 10) + ebcdic(library, 10) + ebcdic(file, 10) + u16(length) +
           u16(0) + u32(in) + u32(out) + Bytes(18, 0) + u16(perBlock) + u16(length) + Bytes(5, 0) +
           Bytes{commit, 0} + u16(length) + Bytes(20, 0);
  };
  struct Case {
    Bytes ufcb;
    Bytes feedback;
  } cases[] = {
      {ufcb("KEYED", "*LIBL", kInput), feedback("KEYED", "QGPL", 20, 20, 0, 1, 0)},
      {ufcb("KEYED", "", kInput | kOutput), feedback("KEYED", "QGPL", 20, 20, 20, 1, 0)},
      {ufcb("PLAIN", "DDMLIB", kOutput, 10, true), feedback("PLAIN", "DDMLIB", 20, 0, 200, 10, 0)},
      // The host's choice: as many as fit in 64 KiB.
      {ufcb("WIDE", "DDMLIB", kInput, 0, true), feedback("WIDE", "DDMLIB", 100, 65500, 0, 655, 0)},
      // Read for update: one record at a time.
      {ufcb("PLAIN", "DDMLIB", kInput | kUpdate, 10, true),
       feedback("PLAIN", "DDMLIB", 20, 20, 0, 1, 0)},
  };
  std::uint16_t correlation = 10;
  for (const auto& k : cases) {
    const std::string declared = "QRX" + std::to_string(correlation);
    ASSERT_EQ(c->exchangeChain(openRequest(correlation, declared, k.ufcb)),
              dss(0x52, correlation, kCompleted) + dss(0x03, correlation, item(0xD404, k.feedback)))
        << declared;
    ++correlation;
  }
  // Under commitment control the feedback says so.
  ASSERT_EQ(
      c->exchangeChain(simpleRequest(20, 0x105C, item(0x11BA, u16(1)) + item(0x1472, u16(0x2442)))),
      completed(20));
  EXPECT_EQ(c->exchangeChain(openRequest(21, "QRX21", ufcb("PLAIN", "DDMLIB", kOutput))),
            dss(0x52, 21, kCompleted) +
                dss(0x03, 21, item(0xD404, feedback("PLAIN", "DDMLIB", 20, 0, 20, 1, 1))));

  expectRefusal(c->exchangeChain(openRequest(22, "QRX22", ufcb("NOSUCH", "*LIBL", kInput))), 0x120E,
                "CPF4101");
  expectRefusal(c->exchangeChain(openRequest(22, "QRX22", ufcb("PLAIN", "QGPL", kInput))), 0x120E,
                "CPF4101");
  expectRefusal(c->exchangeChain(
                    openRequest(22, "QRX22", ufcb("PLAIN", "DDMLIB", kInput, 0, false, "OTHER"))),
                0x120E, "CPF4102");
  expectRefusal(c->exchangeChain(openRequest(22, "QRX10", ufcb("PLAIN", "DDMLIB", kInput))), 0x1220,
                "CPF4128");
  EXPECT_EQ(c->exchangeChain(openRequest(22, "QRX22", Bytes(0x38, 0x40))),
            dss(0x02, 22, hex("000a 124c 0006 1149 0008")));  // a UFCB too short
}

TEST_F(DdmRecordsTest, AKeyedFileReadsInKeyOrder) {
  auto c = signedOn();
  open(*c, ufcb("KEYED", "*LIBL", kInput | kOutput));
  putEach(*c, {"0003 third", "0001 first", "0002 second"});
  struct Step {
    std::uint16_t command;
    std::uint8_t option;
    Bytes control;
    Bytes reply;  // empty: end of file
  } steps[] = {
      {0xD00C, 0x01, {}, readReply(1, rec("0001 first"), 2, 1, ascii("0001"))},
      {0xD00C, 0x03, {}, readReply(1, rec("0002 second"), 3, 1, ascii("0002"))},
      {0xD00C, 0x03, {}, readReply(1, rec("0003 third"), 1, 1, ascii("0003"))},
      {0xD00C, 0x03, {}, {}},
      {0xD00C, 0x04, {}, readReply(1, rec("0003 third"), 1, 1, ascii("0003"))},
      {0xD00C, 0x02, {}, readReply(1, rec("0003 third"), 1, 1, ascii("0003"))},
      {0xD00C, 0x04, {}, readReply(1, rec("0002 second"), 3, 1, ascii("0002"))},
      {0xD00E, 0x0B, ascii("0002"), readReply(1, rec("0002 second"), 3, 1, ascii("0002"))},
      {0xD00E, 0x0C, ascii("0000"), readReply(1, rec("0001 first"), 2, 1, ascii("0001"))},
      {0xD00E, 0x0D, ascii("0002"), readReply(1, rec("0003 third"), 1, 1, ascii("0003"))},
      {0xD00C, 0x04, {}, readReply(1, rec("0002 second"), 3, 1, ascii("0002"))},
      {0xD00D, 0x01, u32(2), readReply(1, rec("0001 first"), 2, 1, ascii("0001"))},
  };
  int i = 0;
  for (const auto& s : steps) {
    EXPECT_EQ(c->exchangeChain(getRequest(1, s.command, s.option, s.control)),
              s.reply.empty() ? endOfFile(1) : s.reply)
        << "step " << i++;
  }
  expectRefusal(c->exchangeChain(getRequest(1, 0xD00E, 0x0B, ascii("0009"))), 0x126F, "CPF5006");
  expectRefusal(c->exchangeChain(getRequest(1, 0xD00E, 0x0B, ascii("00"))), 0x1240, "CPF5013");
  expectRefusal(c->exchangeChain(getRequest(1, 0xD00C, 0x07)), 0x1252, "CPF5029");
  expectRefusal(c->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX9")), 0x1211, "CPF4520");
}

TEST_F(DdmRecordsTest, ReadsByRecordNumberAndInBlocks) {
  auto c = signedOn();
  open(*c, ufcb("PLAIN", "DDMLIB", kOutput, 5, true));
  const Bytes five = rec("r1") + rec("r2") + rec("r3") + rec("r4") + rec("r5");
  EXPECT_EQ(c->exchangeChain(withRecords(11, 0xD012, five)),
            dss(0x52, 11, kCompleted) + dss(0x03, 11, ioFeedback(5, 5)));
  // Put direct: an empty number takes the record, a taken one refuses.
  EXPECT_EQ(c->exchangeChain(withRecords(12, 0xD01C, rec("r8"), "QRX0", 8)),
            dss(0x52, 12, kCompleted) + dss(0x03, 12, ioFeedback(8, 1)));
  expectRefusal(c->exchangeChain(withRecords(13, 0xD01C, rec("again"), "QRX0", 2)), 0x123A,
                "CPF5030");
  expectRefusal(c->exchangeChain(withRecords(13, 0xD01C, rec("zero"), "QRX0", 0)), 0x1240,
                "CPF5023");
  expectRefusal(c->exchangeChain(withRecords(13, 0xD012, ascii("short"))), 0x1215, "CPF5018");
  EXPECT_EQ(c->exchangeChain(closeRequest(14)), completed(14));

  open(*c, ufcb("PLAIN", "DDMLIB", kInput, 2, true));
  // Blocks of two, forwards and (holding the records in the order read, the last one read
  // named) backwards; an empty reply is the end of the file.
  const struct {
    std::uint16_t command;
    std::uint8_t option;
    Bytes control;
    Bytes reply;
  } reads[] = {
      {0xD00C, 0x01, {}, readReply(1, rec("r1") + rec("r2"), 2, 2)},
      {0xD00C, 0x03, {}, readReply(1, rec("r3") + rec("r4"), 4, 2)},
      {0xD00C, 0x03, {}, readReply(1, rec("r5") + rec("r8"), 8, 2)},
      {0xD00C, 0x03, {}, {}},
      {0xD00D, 0x01, u32(4), readReply(1, rec("r4"), 4, 1)},
      {0xD00C, 0x03, {}, readReply(1, rec("r5") + rec("r8"), 8, 2)},
      {0xD00C, 0x02, {}, readReply(1, rec("r8") + rec("r5"), 5, 2)},
      {0xD00C, 0x04, {}, readReply(1, rec("r4") + rec("r3"), 3, 2)},
      {0xD00C, 0x04, {}, readReply(1, rec("r2") + rec("r1"), 1, 2)},
      {0xD00C, 0x04, {}, {}},
  };
  int i = 0;
  for (const auto& r : reads) {
    EXPECT_EQ(c->exchangeChain(getRequest(1, r.command, r.option, r.control)),
              r.reply.empty() ? endOfFile(1) : r.reply)
        << "read " << i++;
  }
  expectRefusal(c->exchangeChain(getRequest(1, 0xD00D, 0x01, u32(6))), 0x126F, "CPF5006");
  expectRefusal(c->exchangeChain(withRecords(2, 0xD012, rec("x"))), 0x1266, "CPF5149");
  expectRefusal(c->exchangeChain(getRequest(1, 0xD00E, 0x0B, ascii("r1.."))), 0x1231, "CPF5150");
}

TEST_F(DdmRecordsTest, LongBlocksTravelInSegmentsBothWays) {
  host->model().createRecordFile("DDMLIB", "WIDE", {100, std::nullopt});
  auto c = signedOn();
  Bytes block;
  for (int i = 0; i < 700; ++i) {
    Bytes r(100, static_cast<std::uint8_t>(i));
    putU16BE(r.data(), static_cast<std::uint16_t>(i));
    block = block + r;
  }
  open(*c, ufcb("WIDE", "DDMLIB", kOutput, 700, true), "QRX0");
  open(*c, ufcb("WIDE", "DDMLIB", kInput, 700, true), "QRX1");
  const Bytes put = withRecords(11, 0xD012, block);
  ASSERT_GT(put.size(), 70000u);
  EXPECT_EQ(c->exchangeChain(put), dss(0x52, 11, kCompleted) + dss(0x03, 11, ioFeedback(700, 700)));
  const Bytes wire = c->exchangeChain(getRequest(13, 0xD00C, 0x01, {}, "QRX1"));
  EXPECT_EQ(wire, readReply(13, block, 700, 700));
  EXPECT_EQ(getU16BE(wire.data() + 16), 0xFFFF);  // the object DSS, in segments
}

TEST_F(DdmRecordsTest, ABlockedPutStopsAtADuplicateKey) {
  auto c = signedOn();
  open(*c, ufcb("KEYED", "QGPL", kInput | kOutput, 4, true));
  putEach(*c, {"0002 there"});
  const Bytes wire = c->exchangeChain(
      withRecords(12, 0xD012, rec("0001 new") + rec("0002 again") + rec("0003 never")));
  expectRefusal(wire, 0x1209, "CPF5026");
  auto chain = splitChain(wire);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].body, ioFeedback(2, 1, ascii("0001")));  // one stored, at number 2
  EXPECT_EQ(c->exchangeChain(getRequest(1, 0xD00C, 0x01)),
            readReply(1, rec("0001 new") + rec("0002 there"), 1, 2, ascii("0002")));
}

TEST_F(DdmRecordsTest, ARecordReadForUpdateIsLockedUntilReleased) {
  auto alice = signedOn();
  open(*alice, ufcb("PLAIN", "DDMLIB", kOutput), "QRX0");
  putEach(*alice, {"one", "two"});
  open(*alice, ufcb("PLAIN", "DDMLIB", kInput | kUpdate), "QRX1");
  auto bob = signedOn("BOB", "BOBPW");
  open(*bob, ufcb("PLAIN", "DDMLIB", kInput | kUpdate), "QRX0");
  open(*bob, ufcb("PLAIN", "DDMLIB", kInput), "QRX1");

  EXPECT_EQ(alice->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX1")),
            readReply(1, rec("one"), 1, 1));
  expectRefusal(bob->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX0")), 0x124A, "CPF5027");
  // Reading without update intent is not held up.
  EXPECT_EQ(bob->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX1")),
            readReply(1, rec("one"), 1, 1));
  EXPECT_EQ(bob->exchangeChain(getRequest(1, 0xD00D, 0x01, u32(2), "QRX0")),
            readReply(1, rec("two"), 2, 1));
  EXPECT_EQ(bob->exchangeChain(releaseRequest(2, "QRX0")), completed(2));

  // The update ends the lock.
  EXPECT_EQ(alice->exchangeChain(withRecords(3, 0xD019, rec("ONE"), "QRX1")),
            dss(0x52, 3, kCompleted) + dss(0x03, 3, ioFeedback(1, 1)));
  expectRefusal(alice->exchangeChain(withRecords(3, 0xD019, rec("ONE"), "QRX1")), 0x124E,
                "CPF5035");
  EXPECT_EQ(bob->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX0")),
            readReply(1, rec("ONE"), 1, 1));
  expectRefusal(alice->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX1")), 0x124A, "CPF5027");
  EXPECT_EQ(bob->exchangeChain(releaseRequest(2, "QRX0")), completed(2));

  EXPECT_EQ(alice->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX1")),
            readReply(1, rec("ONE"), 1, 1));
  EXPECT_EQ(alice->exchangeChain(deleteRequest(4, "QRX1")),
            dss(0x52, 4, kCompleted) + dss(0x03, 4, ioFeedback(1, 1)));
  EXPECT_EQ(bob->exchangeChain(getRequest(1, 0xD00C, 0x01, {}, "QRX0")),
            readReply(1, rec("two"), 2, 1));
  expectRefusal(alice->exchangeChain(getRequest(1, 0xD00D, 0x01, u32(2), "QRX1")), 0x124A,
                "CPF5027");
  EXPECT_EQ(bob->exchangeChain(closeRequest(5)), completed(5));  // a close releases too
  EXPECT_EQ(alice->exchangeChain(getRequest(1, 0xD00D, 0x01, u32(2), "QRX1")),
            readReply(1, rec("two"), 2, 1));
  bob.reset();
}

TEST_F(DdmRecordsTest, CommitAndRollbackAsAnotherJobSeesThem) {
  auto alice = signedOn();
  auto bob = signedOn("BOB", "BOBPW");
  expectRefusal(bob->exchangeChain(endRequest(1, 0x105A)), 0x123C, "CPF8350");
  EXPECT_EQ(alice->exchangeChain(
                simpleRequest(1, 0x105C, item(0x11BA, u16(1)) + item(0x1472, u16(0x2441)))),
            completed(1));
  open(*alice, ufcb("PLAIN", "DDMLIB", kInput | kOutput | kUpdate), "QRX0");
  open(*bob, ufcb("PLAIN", "DDMLIB", kInput), "QRX0");
  open(*bob, ufcb("PLAIN", "DDMLIB", kInput | kUpdate), "QRX1");

  putEach(*alice, {"kept"});
  EXPECT_EQ(bob->exchangeChain(getRequest(2, 0xD00C, 0x01)), endOfFile(2));  // not yet seen
  EXPECT_EQ(alice->exchangeChain(endRequest(3, 0x105A)), endReply(3, 1));
  EXPECT_EQ(bob->exchangeChain(getRequest(2, 0xD00C, 0x01)), readReply(2, rec("kept"), 1, 1));

  putEach(*alice, {"dropped"});
  expectRefusal(bob->exchangeChain(getRequest(2, 0xD00D, 0x01, u32(2), "QRX1")), 0x126F, "CPF5006");
  EXPECT_EQ(alice->exchangeChain(getRequest(2, 0xD00D, 0x01, u32(2))),
            readReply(2, rec("dropped"), 2, 1));
  EXPECT_EQ(alice->exchangeChain(endRequest(4, 0x105B)), endReply(4, 2));
  EXPECT_EQ(bob->exchangeChain(getRequest(2, 0xD00C, 0x03)), endOfFile(2));
  EXPECT_EQ(alice->exchangeChain(getRequest(2, 0xD00C, 0x01)), readReply(2, rec("kept"), 1, 1));
  EXPECT_EQ(alice->exchangeChain(getRequest(2, 0xD00C, 0x03)), endOfFile(2));

  // An uncommitted change keeps its record locked; others read what was committed.
  EXPECT_EQ(alice->exchangeChain(getRequest(2, 0xD00D, 0x01, u32(1))),
            readReply(2, rec("kept"), 1, 1));
  EXPECT_EQ(alice->exchangeChain(withRecords(5, 0xD019, rec("KEPT"))),
            dss(0x52, 5, kCompleted) + dss(0x03, 5, ioFeedback(1, 1)));
  expectRefusal(bob->exchangeChain(getRequest(2, 0xD00D, 0x01, u32(1), "QRX1")), 0x124A, "CPF5027");
  EXPECT_EQ(bob->exchangeChain(getRequest(2, 0xD00D, 0x01, u32(1))),
            readReply(2, rec("kept"), 1, 1));
  EXPECT_EQ(alice->exchangeChain(endRequest(6, 0x105A)), endReply(6, 1));
  EXPECT_EQ(bob->exchangeChain(getRequest(2, 0xD00D, 0x01, u32(1), "QRX1")),
            readReply(2, rec("KEPT"), 1, 1));

  // A job that ends takes its uncommitted changes with it: the record is free again.
  putEach(*alice, {"lost"});
  auto file = host->model().recordFile("DDMLIB", "PLAIN");
  EXPECT_FALSE(file->lock(3, 99));
  alice.reset();
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {
    gone = file->lock(3, 99);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(file->byNumber(3, 99), std::nullopt);
  EXPECT_TRUE(gone);
}

TEST_F(DdmRecordsTest, RecordRequestsNeedASignOn) {
  auto c = connect();
  EXPECT_EQ(c->exchangeChain(openRequest(1, "QRX0", ufcb("PLAIN", "DDMLIB", kInput))),
            dss(0x02, 1, hex("000a 121c 0006 1149 0008")));
}

}  // namespace
}  // namespace merl::hostsim::testing
