// The host server job's answers to the request protocol, byte for byte.

#include "hostsim/requests/host_job_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "hostsim/base/data_files.h"
#include "hostsim/base/run_length.h"
#include "hostsim/host/fault_plan.h"
#include "hostsim/model/member_locks.h"
#include "hostsim/testing/raw_client.h"
#include "hostsim/testing/seed_data.h"
#include "platform/base/byte_order.h"
#include "platform/testing/test_directory.h"

namespace merl::hostsim::testing {
namespace {

namespace fs = std::filesystem;
using Answer = std::vector<AnswerRecord>;

const Bytes kSeededStamp = ebcdic("20231114221320");

// A NUL-terminated name in a room of `width` bytes.
Bytes room(const std::string& text, std::size_t width = 11) {
  Bytes b = ebcdic(text);
  b.resize(width, 0);
  return b;
}
Bytes request(std::uint16_t cls, std::uint16_t fn, const Bytes& parameters) {
  return u16(cls) + u16(fn) + parameters;
}
Bytes replyHead(std::uint16_t cls, std::uint16_t fn, std::uint16_t rc, std::uint8_t status = 0) {
  return u16(cls) + u16(fn) + Bytes{status, 0, 0, 0} + u16(rc);
}
Bytes record(const Bytes& data) { return u16(static_cast<std::uint16_t>(data.size())) + data; }
const Bytes kEndOfMember = hex("ffff 0000");
const Bytes kEndRecord = hex("ffff");

class HostJobRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = merl::testing::freshTestDirectory("job-");
    seedMyLib(dir_);
    fs::create_directories(dir_ / "libraries/OTHER");
    seed("MYLIB/QCLSRC/source.conf", "readonly b\n");
    model_ = std::make_unique<HostModel>(dir_);
    const UserProfile alice = seedAlice(*model_);
    jobs_ = std::make_unique<HostJobRequests>(*model_, startJob(*model_, alice, "MERLSRV"));
  }
  void seed(const std::string& rel, const std::string& text) {
    writeAtomically(dir_ / "libraries" / rel, text, kSeeded);
  }
  Answer ask(const Bytes& req, const Bytes& data = {}) { return jobs_->answer(req, data); }

  // A get of HELLO with the options, data alone.
  Answer get(const std::string& name, std::uint32_t options) {
    return ask(request(1, 1, u32(options) + Bytes{0} + llText(name) + u16(0)));
  }
  Bytes put(const std::string& name, std::uint32_t options, const Bytes& stamp,
            const std::vector<Bytes>& records) {
    Bytes r = request(
        1, 3, u32(options) + Bytes{0} + llText(name) + llText("RECFM=F LRECL=92") + ll(stamp));
    for (const auto& rec : records) r = r + record(rec);
    return r + kEndRecord;
  }
  // The stamp of a put's answer (at 14), with its length.
  static Bytes stampOf(const Answer& a) {
    EXPECT_EQ(a.size(), 1u);
    if (a.empty() || a[0].size() < 16) return {};
    return Bytes(a[0].begin() + 14, a[0].end());
  }

  fs::path dir_;
  std::unique_ptr<HostModel> model_;
  std::unique_ptr<HostJobRequests> jobs_;
};

TEST_F(HostJobRequestsTest, GetAnswersTheMemberOneRecordEach) {
  const Bytes hello = ebcdic("Hello");
  const Bytes blanksX = ebcdic("  x  ");
  struct Case {
    Bytes req;
    Answer answer;
  } cases[] = {
      {request(1, 1, u32(0) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)") + u16(0)),
       {replyHead(1, 1, 0) + u32(0), record(ebcdic("000100231001") + hello),
        record(ebcdic("000200231002") + blanksX), kEndOfMember}},
      // Stamp, data alone, no second name, a name of any case found through the library list.
      {request(1, 1, u32(0x4400) + Bytes{0x60} + llText("qtxtsrc(hello)")),
       {replyHead(1, 1, 0) + u32(0x4400) + ll(kSeededStamp), record(hello), record(blanksX),
        kEndOfMember}},
      // Run-length coded: a byte of 0x80 or more as 81 b, a run as 80+k b.
      {request(1, 1, u32(0x500) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)") + u16(0)),
       {replyHead(1, 1, 0) + u32(0x500), record(hex("81c8 8185 8193 8193 8196")),
        record(hex("8240 81a7 8240")), kEndOfMember}},
      // Binary: never coded. The second form's two numbers are passed over.
      {request(1, 2, u32(0x700) + u32(7) + u32(8) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)")),
       {replyHead(1, 2, 0) + u32(0x700), record(hello), record(blanksX), kEndOfMember}},
      {request(1, 1, u32(0) + Bytes{0} + llText("NOLIB/QTXTSRC(HELLO)")), {replyHead(1, 1, 287)}},
      {request(1, 1, u32(0) + Bytes{0} + llText("OTHER/QTXTSRC(HELLO)")), {replyHead(1, 1, 291)}},
      {request(1, 1, u32(0) + Bytes{0} + llText("NOFILE(HELLO)")), {replyHead(1, 1, 291)}},
      {request(1, 1, u32(0) + Bytes{0} + llText("MYLIB/QTXTSRC(NONE)")), {replyHead(1, 1, 295)}},
      {request(1, 1, u32(0) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO")), {replyHead(1, 1, 295)}},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.req), c.answer) << ::testing::PrintToString(c.req);
}

TEST_F(HostJobRequestsTest, FileInformationCarriesTheSelectedItems) {
  const Bytes nameItems = Bytes{0} + llText("HELLO") + u16(0);
  const Bytes changed = hex("07e7 0b 0e 16 0d 14 00");  // 2023-11-14 22:13:20
  Bytes textBlock = hex("0000 0025 000000000000") + ebcdic("Greeting", 50);
  struct Case {
    std::string name;
    std::uint32_t selector;
    Bytes answer;
  } cases[] = {
      {"MYLIB/QTXTSRC(HELLO)", 0xFF120000,
       replyHead(1, 4, 0) + u32(0xFF120000) + nameItems + changed + u32(92) + u32(92) + Bytes{1} +
           llText("TXT") + llText("Greeting") + u16(8) + ebcdic("Greeting") +
           llText("Text members") + Bytes{0}},
      {"MYLIB/QTXTSRC(HELLO)", 0x00800008, replyHead(1, 4, 0) + u32(0x00800008) + textBlock},
      // The 60-byte block only stands in for the other forms of the text.
      {"MYLIB/QTXTSRC(HELLO)", 0x04800000,
       replyHead(1, 4, 0) + u32(0x04800000) + llText("Greeting")},
      {"MYLIB/QTXTSRC(HELLO)", 0x0000FFFF, replyHead(1, 4, 0) + u32(0x0000FFFF)},
      // A missing member: 295 with the items of the file itself.
      {"MYLIB/QTXTSRC(NONE)", 0x08100000,
       replyHead(1, 4, 295) + u32(0x08100000) + Bytes{0} + llText("QTXTSRC") + u16(0) + u16(0)},
      {"MYLIB/QTXTSRC", 0x20000000, replyHead(1, 4, 0) + u32(0x20000000) + u32(92)},
      {"NOLIB/QTXTSRC(HELLO)", 0x20000000, replyHead(1, 4, 287)},
      {"MYLIB/NOFILE(HELLO)", 0x20000000, replyHead(1, 4, 291)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ask(request(1, 4, u32(c.selector) + Bytes{0} + llText(c.name))), Answer{c.answer})
        << c.name << " " << c.selector;
  }
}

TEST_F(HostJobRequestsTest, PutThenGetKeepsTheRecordsExactly) {
  const std::vector<Bytes> lines{ebcdic("ABC  "), {}, hex("1a"), ebcdic("  ")};
  const Answer first = ask(put("MYLIB/QTXTSRC(NEW)", 0x400, {}, lines));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(Bytes(first[0].begin(), first[0].begin() + 14), replyHead(1, 3, 0) + u32(0x400));
  const Bytes stamp = stampOf(first);
  ASSERT_EQ(stamp.size(), 16u);
  EXPECT_EQ(getU16BE(stamp.data()), 14);

  Answer expected{replyHead(1, 1, 0) + u32(0x4400) + stamp};
  for (const auto& l : lines) expected.push_back(record(l));
  expected.push_back(kEndOfMember);
  EXPECT_EQ(get("MYLIB/QTXTSRC(NEW)", 0x4400), expected);

  // Each change makes a new stamp; one that is not the member's is refused and stores nothing.
  const Bytes firstStamp(stamp.begin() + 2, stamp.end());
  const Bytes second = stampOf(ask(put("MYLIB/QTXTSRC(NEW)", 0x8400, firstStamp, {ebcdic("two")})));
  EXPECT_EQ(second.size(), 16u);
  EXPECT_NE(second, stamp);
  EXPECT_EQ(ask(put("MYLIB/QTXTSRC(NEW)", 0x8400, firstStamp, {ebcdic("three")})),
            Answer{replyHead(1, 3, 286)});
  // Without 0x8000 the stamp is not compared; an empty one never fails the check.
  EXPECT_EQ(stampOf(ask(put("MYLIB/QTXTSRC(NEW)", 0x400, ebcdic("OLD"), {ebcdic("four")}))).size(),
            16u);
  const Bytes fifth = stampOf(ask(put("MYLIB/QTXTSRC(NEW)", 0x8400, {}, {ebcdic("five")})));
  EXPECT_EQ(fifth.size(), 16u);
  EXPECT_EQ(get("MYLIB/QTXTSRC(NEW)", 0x400)[1], record(ebcdic("five")));

  // One field after the name, as a put stream's open sends it: the stamp when the options
  // exchange it, else the format text.
  const Bytes current(fifth.begin() + 2, fifth.end());
  const Bytes name = u32(0x8400) + Bytes{0} + llText("MYLIB/QTXTSRC(NEW)");
  EXPECT_EQ(ask(request(1, 3, name + ll(firstStamp)), record(ebcdic("six")) + kEndRecord),
            Answer{replyHead(1, 3, 286)});
  EXPECT_EQ(
      stampOf(ask(request(1, 3, name + ll(current)), record(ebcdic("six")) + kEndRecord)).size(),
      16u);
  EXPECT_EQ(get("MYLIB/QTXTSRC(NEW)", 0x400)[1], record(ebcdic("six")));

  EXPECT_EQ(ask(put("NOLIB/QTXTSRC(NEW)", 0, {}, {})), Answer{replyHead(1, 3, 287)});
  EXPECT_EQ(ask(put("MYLIB/NOFILE(NEW)", 0, {}, {})), Answer{replyHead(1, 3, 291)});
}

TEST_F(HostJobRequestsTest, PutRecordsBringTheirNumbersOrAreNumbered) {
  const Answer stored =
      ask(put("MYLIB/QTXTSRC(HELLO)", 0, {},
              {ebcdic("000150240101Line"), ebcdic("Short"), ebcdic("12345X789012rest")}));
  // The host dates the records it numbers with the day of the change, which the stamp shows.
  const Bytes stamp = stampOf(stored);
  ASSERT_EQ(stamp.size(), 16u);
  const Bytes today(stamp.begin() + 4, stamp.begin() + 10);
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0),
            (Answer{replyHead(1, 1, 0) + u32(0), record(ebcdic("000150240101Line")),
                    record(ebcdic("000250") + today + ebcdic("Short")),
                    record(ebcdic("000350") + today + ebcdic("12345X789012rest")), kEndOfMember}));
  // The request ends after the member name: the records follow in later messages.
  ASSERT_EQ(ask(request(1, 3, u32(0x500) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)")),
                record(hex("83 40 81 c1 41")) + record(hex("05 8240")) + kEndRecord)
                .size(),
            1u);
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0x400),
            (Answer{replyHead(1, 1, 0) + u32(0x400), record(hex("404040c141")),
                    record(hex("054040")), kEndOfMember}));
}

TEST_F(HostJobRequestsTest, ExtentSaysWhenARequestIsWhole) {
  const Bytes head = request(1, 3, u32(0) + Bytes{0} + llText("MYLIB/QTXTSRC(A)"));
  struct Case {
    Bytes req;
    Bytes data;
    RequestExtent extent;
  } cases[] = {
      {head, {}, RequestExtent::kMoreData},
      {head, record(ebcdic("x")), RequestExtent::kMoreData},
      {head, record(ebcdic("x")) + hex("ff"), RequestExtent::kMoreData},
      {head + record(ebcdic("x")), record(ebcdic("y")) + kEndRecord, RequestExtent::kWhole},
      {head + kEndRecord, {}, RequestExtent::kWhole},
      {head, hex("0005 ffff"), RequestExtent::kMoreData},  // FF FF inside a record's bytes
      {head, record(Bytes(0x1FF, 0xFF)) + kEndRecord, RequestExtent::kWhole},
      {head, record(Bytes(0x1FF, 0xFF)), RequestExtent::kMoreData},
      {request(1, 3, u32(0)), {}, RequestExtent::kWhole},  // cannot be parsed: answered now
      {request(0x80, 6, llText("X")), {}, RequestExtent::kUntilRead},
      {request(1, 1, {}), {}, RequestExtent::kWhole},
      {hex("00"), {}, RequestExtent::kWhole},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostJobRequests::extentOf(c.req, c.data), c.extent)
        << ::testing::PrintToString(c.req) << " + " << ::testing::PrintToString(c.data);
    // The same data coming a byte at a time: a length word may be split between two parts.
    RequestExtentScan scan(c.req);
    RequestExtent extent = scan.add({});
    for (const std::uint8_t& byte : c.data) extent = scan.add(std::span(&byte, 1));
    EXPECT_EQ(extent, c.extent) << "byte by byte: " << ::testing::PrintToString(c.req) << " + "
                                << ::testing::PrintToString(c.data);
  }
}

TEST_F(HostJobRequestsTest, AnUnparsableRequestFailsAndChangesNothing) {
  const Bytes member = llText("MYLIB/QTXTSRC(HELLO)");
  struct Case {
    Bytes req;
    Bytes data;
  } cases[] = {
      {hex("0001"), {}},
      {request(1, 1, {}), {}},
      {request(9, 9, u32(0)), {}},
      {request(1, 1, u32(0) + Bytes{0} + u16(30) + ebcdic("MYLIB")), {}},
      {request(1, 1, u32(0) + Bytes{0} + member + u16(0) + hex("00")), {}},
      {request(1, 4, u32(0) + Bytes{0} + member), hex("00")},
      // Puts: a coded record that ends in a control byte, bytes after the end record, records
      // that never end.
      {request(1, 3, u32(0x100) + Bytes{0} + member), record(hex("41 83")) + kEndRecord},
      {request(1, 3, u32(0) + Bytes{0} + member), kEndRecord + hex("00")},
      {request(1, 3, u32(0) + Bytes{0} + member), record(ebcdic("x"))},
      {request(1, 3, u32(0) + Bytes{0} + member), record(Bytes(32767, 0x40)) + kEndRecord},
      {request(0x80, 6, llText("X") + u32(1) + Bytes(14, 0)), Bytes(23, 0)},
  };
  const Answer before = get("MYLIB/QTXTSRC(HELLO)", 0);
  for (const auto& c : cases) {
    const std::uint16_t cls = c.req.size() >= 4 ? getU16BE(c.req.data()) : 0;
    const std::uint16_t fn = c.req.size() >= 4 ? getU16BE(c.req.data() + 2) : 0;
    EXPECT_EQ(ask(c.req, c.data), Answer{replyHead(cls, fn, 0, 7)})
        << ::testing::PrintToString(c.req);
  }
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0), before);
}

TEST_F(HostJobRequestsTest, MemberListsHoldARecordPerMemberAndEndEmpty) {
  const Bytes clp = llText("CLP");
  auto item = [&](const char* name) { return Bytes{0} + llText(name) + u16(0) + clp; };
  struct Case {
    Bytes req;
    Answer answer;
  } cases[] = {
      {request(1, 5, u32(0x08000000) + llText("MYLIB/QCLSRC(A*)")),
       {replyHead(1, 5, 0) + u32(0x08100000), item("A"), item("AB"), {}}},
      {request(1, 5, u32(0x08000000) + llText("mylib/qclsrc mbrtype(clp)")),
       {replyHead(1, 5, 0) + u32(0x08100000), item("A"), item("AB"), item("B"), {}}},
      {request(1, 5, u32(0x08000000) + llText("MYLIB/QCLSRC(?) MBRTYPE(*ALL)")),
       {replyHead(1, 5, 0) + u32(0x08100000), item("A"), item("B"), {}}},
      {request(1, 5, u32(0) + llText("MYLIB/QCLSRC(*ALL) MBRTYPE(RPG, TXT)")),
       {replyHead(1, 5, 302) + u32(0x00100000), {}}},
      {request(1, 5, u32(0) + llText("MYLIB/QCLSRC(Z*)")),
       {replyHead(1, 5, 302) + u32(0x00100000), {}}},
      {request(1, 5, u32(0) + llText("NOLIB/QCLSRC(*ALL)")),
       {replyHead(1, 5, 287) + u32(0x00100000)}},
      // The second form answers the request's field in place of the selector.
      {request(1, 8,
               u32(0x08000000) + llText("MYLIB/QCLSRC(B)") + u32(1) + u32(2) + ll(hex("0102"))),
       {replyHead(1, 8, 0) + ll(hex("0102")), item("B"), {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.req), c.answer) << ::testing::PrintToString(c.req);
}

// The field details of a field description: nine numbers (the eighth 0x8000 for a part of a
// concatenated field), a zero byte, four characters (the third the data-type letter, or a zero
// byte), an empty heading in a room of 63 and 73 blanks.
Bytes fieldDetails(bool part = false, const std::string& letter = {}) {
  return Bytes(14, 0) + u16(part ? 0x8000 : 0) + u16(0) + Bytes{0} + ebcdic("  ") +
         (letter.empty() ? Bytes{0} : ebcdic(letter)) + ebcdic(" ") + Bytes(63, 0) + ebcdic("", 73);
}

TEST_F(HostJobRequestsTest, FieldNamesListTheFieldsOfTheRecord) {
  // Name, no part name, no precision letter, text; length, decimal positions, data type (2
  // zoned, 4 characters), position, CCSID of characters.
  const Bytes sourceDate = room("SRCDAT") + room("") + Bytes{0} + room("Date", 51) + u16(6) +
                           u16(0) + u16(2) + u16(7) + u16(0);
  const Bytes sourceData = room("SRCDTA") + room("") + Bytes{0} + room("Data", 51) + u16(80) +
                           u16(0) + u16(4) + u16(13) + u16(37);
  EXPECT_EQ(ask(request(1, 5, u32(0) + llText("MYLIB/QTXTSRC(*ALL) FLDNAME(SRCD*)"))),
            (Answer{replyHead(1, 5, 0) + u32(0x00100000), sourceDate, sourceData, {}}));

  const Answer detailed =
      ask(request(1, 5, u32(0x00800000) + llText("MYLIB/QTXTSRC FLDNAME(SRCDTA)")));
  EXPECT_EQ(detailed,
            (Answer{replyHead(1, 5, 0) + u32(0x00900000), sourceData + fieldDetails(), {}}));
  EXPECT_EQ(detailed[1].size(), 243u);
}

TEST_F(HostJobRequestsTest, ADatabaseFileListsTheFieldsItDeclares) {
  fs::create_directories(dir_ / "libraries/MYLIB/CUSTOMERS");
  seed("MYLIB/CUSTOMERS/file.conf",
       "record-length 57\n"
       "field first 4 10 0 part-of=fullname First name\n"
       "field LAST 4 20 0 part-of=FULLNAME Last name\n"
       "field KANJI 6 12 0 letter=O Name in kanji\n"
       "field RATE 1 15 5 precision=D\n");
  seed("MYLIB/CUSTOMERS/records", "");
  // A host that reads the file, and a job of ALICE on it.
  const UserProfile alice = *model_->user("ALICE");
  jobs_.reset();
  model_ = std::make_unique<HostModel>(dir_);
  model_->setUser(alice);
  jobs_ = std::make_unique<HostJobRequests>(*model_, startJob(*model_, alice, "MERLSRV"));

  // The parts of a concatenation carry its name, and their own as the part's.
  const Bytes first = room("FULLNAME") + room("FIRST") + Bytes{0} + room("First name", 51) +
                      u16(10) + u16(0) + u16(4) + u16(1) + u16(37) + fieldDetails(true);
  const Bytes last = room("FULLNAME") + room("LAST") + Bytes{0} + room("Last name", 51) + u16(20) +
                     u16(0) + u16(4) + u16(11) + u16(37) + fieldDetails(true);
  const Bytes kanji = room("KANJI") + room("") + Bytes{0} + room("Name in kanji", 51) + u16(12) +
                      u16(0) + u16(6) + u16(31) + u16(0) + fieldDetails(false, "O");
  const Bytes rate = room("RATE") + room("") + ebcdic("D") + room("", 51) + u16(15) + u16(5) +
                     u16(1) + u16(43) + u16(0) + fieldDetails();
  const Bytes head = replyHead(1, 5, 0) + u32(0x00900000);
  EXPECT_EQ(ask(request(1, 5, u32(0x00800000) + llText("*LIBL/CUSTOMERS FLDNAME(*ALL)"))),
            (Answer{head, first, last, kanji, rate, {}}));
  EXPECT_EQ(ask(request(1, 5, u32(0x00800000) + llText("MYLIB/CUSTOMERS FLDNAME(FULL*)"))),
            (Answer{head, first, last, {}}));
  // Without FLDNAME a database file is no source file.
  EXPECT_EQ(ask(request(1, 5, u32(0) + llText("MYLIB/CUSTOMERS(*ALL)"))),
            (Answer{replyHead(1, 5, 291) + u32(0x00100000)}));
}

TEST_F(HostJobRequestsTest, AFieldLineThatMakesNoSenseStopsTheHost) {
  fs::create_directories(dir_ / "libraries/MYLIB/BAD");
  seed("MYLIB/BAD/records", "");
  seed("MYLIB/BAD/file.conf", "record-length 10\nfield NAME 4 10 0 letter=X Text\n");
  EXPECT_NO_THROW(HostModel{dir_});
  for (const char* line : {"field NAME 4 10\n", "field 1NAME 4 10 0\n", "field NAME x 10 0\n",
                           "field NAME 4 10 0 letter=XY\n", "field NAME 4 10 0 part-of=2X\n"}) {
    seed("MYLIB/BAD/file.conf", std::string("record-length 10\n") + line);
    EXPECT_THROW(HostModel{dir_}, std::runtime_error) << line;
  }
}

TEST_F(HostJobRequestsTest, FieldListDescribesTheRecordFormat) {
  const Bytes key = room("QTXTSRC") + room("MYLIB") + room("QTXTSRC") + room("SRCS*") + Bytes{0};
  const Answer a = ask(request(0x80, 1, key));
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(a[0].size(), 10u + 454);
  const Bytes head(a[0].begin() + 10, a[0].end());
  EXPECT_EQ(Bytes(a[0].begin(), a[0].begin() + 10), replyHead(0x80, 1, 0));
  EXPECT_EQ(Bytes(head.begin(), head.begin() + 7), u16(1) + u16(92) + u16(0) + Bytes{0});
  EXPECT_EQ(Bytes(head.begin() + 7, head.begin() + 65), ebcdic("Text members", 58));
  EXPECT_EQ(
      Bytes(head.begin() + 65, head.begin() + 179),
      room("QTXTSRC", 21) + room("MYLIB", 21) + room("QTXTSRC", 21) + room("Text members", 51));
  EXPECT_EQ(Bytes(head.begin() + 438, head.end()), u16(37) + Bytes(14, 0));
  EXPECT_EQ(a[1], u16(6) + u16(6) + u16(2) + ebcdic("SRCSEQ", 10) + ebcdic("Sequence number"));
  EXPECT_TRUE(a[2].empty());

  const Bytes missing = room("NOFILE") + room("MYLIB") + room("") + room("") + Bytes{0};
  EXPECT_EQ(ask(request(0x80, 1, missing)), Answer{replyHead(0x80, 1, 291)});
}

TEST_F(HostJobRequestsTest, DatabaseFileListNamesTheSourceFiles) {
  auto key = [](const std::string& pattern, const std::string& library) {
    return room(pattern) + room(library) + room("") + Bytes(3, 0);
  };
  auto head = [](std::uint16_t rc, std::uint16_t count, const std::string& library) {
    return replyHead(0x80, 3, rc) + u16(count) + Bytes(10, 0) + ebcdic(library, 23) + Bytes{0};
  };
  EXPECT_EQ(ask(request(0x80, 3, key("Q*", "MYLIB"))),
            (Answer{head(0, 2, "MYLIB"),
                    ebcdic("QCLSRC", 10) + ebcdic("MYLIB", 10) + ebcdic("", 50),
                    ebcdic("QTXTSRC", 10) + ebcdic("MYLIB", 10) + ebcdic("Text members", 50),
                    {}}));
  EXPECT_EQ(ask(request(0x80, 3, key("QTXTSRC", ""))).size(), 3u);  // the library list
  EXPECT_EQ(ask(request(0x80, 3, key("Z*", "MYLIB"))), (Answer{head(473, 0, "MYLIB"), {}}));
  EXPECT_EQ(ask(request(0x80, 3, key("*ALL", "NOLIB"))), (Answer{head(473, 0, "NOLIB"), {}}));
}

TEST_F(HostJobRequestsTest, DataStreamTakesTheDataBehindTheRequest) {
  const Bytes req = request(0x80, 6, llText("MYLIB/QTXTSRC(HELLO)") + u32(1) + Bytes(14, 0x40));
  EXPECT_EQ(ask(req, Bytes(44, 0xC1)), Answer{replyHead(0x80, 6, 0) + u32(2)});
  EXPECT_EQ(ask(req), Answer{replyHead(0x80, 6, 0) + u32(0)});
}

TEST_F(HostJobRequestsTest, FaultsSpoilTheNextAnswerOnly) {
  const Answer whole = get("MYLIB/QTXTSRC(HELLO)", 0);
  jobs_->failNextAnswer(AnswerFault::kBusy);
  EXPECT_EQ(ask(put("MYLIB/QTXTSRC(HELLO)", 0x400, {}, {})), Answer{replyHead(1, 3, 0, 3)});
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0), whole);  // the busy put stored nothing

  jobs_->failNextAnswer(AnswerFault::kShortReply);
  Answer shortened = whole;
  shortened[0].resize(6);
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0), shortened);

  jobs_->failNextAnswer(AnswerFault::kHeaderOnly);
  Answer headerOnly = whole;
  headerOnly[0].resize(10);
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0), headerOnly);

  jobs_->failNextAnswer(AnswerFault::kCutOff);
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0), Answer(whole.begin(), whole.end() - 1));
  EXPECT_EQ(get("MYLIB/QTXTSRC(HELLO)", 0), whole);
}

TEST_F(HostJobRequestsTest, LockHandsOutOrChecksTheStamp) {
  const Bytes hello = llText("MYLIB/QTXTSRC(HELLO)");
  struct Case {
    Bytes req;
    Answer answer;
  } cases[] = {
      {request(1, 9, u32(0xC001) + Bytes{0} + hello), {replyHead(1, 9, 0) + ll(kSeededStamp)}},
      {request(1, 9, u32(0) + Bytes{0} + hello + ll(kSeededStamp)), {replyHead(1, 9, 0)}},
      {request(1, 9, u32(0) + Bytes{0} + hello + ll({})), {replyHead(1, 9, 0)}},
      {request(1, 9, u32(0) + Bytes{0} + hello + ll(ebcdic("20000101000000"))),
       {replyHead(1, 9, 286)}},
      {request(1, 9, u32(0) + Bytes{0} + llText("MYLIB/QTXTSRC(NONE)") + ll({})),
       {replyHead(1, 9, 295)}},
      // Strictly as sent: a stamp with 0xC000, or none without it, cannot be parsed.
      {request(1, 9, u32(0x4000) + Bytes{0} + hello + ll({})), {replyHead(1, 9, 0, 7)}},
      {request(1, 9, u32(0) + Bytes{0} + hello), {replyHead(1, 9, 0, 7)}},
  };
  for (const auto& c : cases) EXPECT_EQ(ask(c.req), c.answer) << ::testing::PrintToString(c.req);
}

TEST_F(HostJobRequestsTest, ALockIsTheJobsUntilItReleasesItOrEnds) {
  const Job mine = jobs_->job();
  const Job otherJob = startJob(*model_, *model_->user("ALICE"), "OTHER");
  auto registration = std::make_unique<JobRegistration>(*model_, otherJob);
  HostJobRequests other(*model_, otherJob);
  const std::string key = MemberLocks::key("MYLIB", "QTXTSRC", "HELLO");
  const Bytes hello = llText("MYLIB/QTXTSRC(HELLO)");
  const Bytes stale = ll(ebcdic("20000101000000"));
  const Bytes check = request(0x80, 4, hello + u16(2) + u16(12) + u16(3) + u16(1));
  auto lock = [&](std::uint32_t options, const Bytes& tail = {}) {
    return request(1, 9, u32(options) + Bytes{0} + hello + tail);
  };
  auto getHello = [&](std::uint32_t options) {
    return request(1, 1, u32(options) + Bytes{0} + hello);
  };
  auto putHello = [&](std::uint32_t options) {
    return put("MYLIB/QTXTSRC(HELLO)", options, {}, {ebcdic("000100231001Hello")});
  };
  struct Step {
    HostJobRequests* job;
    Bytes req;
    std::uint16_t rc;
    const Job* holder;  // null: none
  } steps[] = {
      // 0x8000 alone hands out the stamp and locks nothing, nor does a get without 0x4000.
      {jobs_.get(), lock(0x8040), 0, nullptr},
      {jobs_.get(), getHello(0x8000), 0, nullptr},
      {jobs_.get(), getHello(0xC000), 0, &mine},
      {jobs_.get(), lock(0xC001), 0, &mine},  // the holder again
      {&other, lock(0xC000), 298, &mine},
      {&other, getHello(0x4400), 298, &mine},
      {&other, check, 298, &mine},
      {&other, lock(0x8001), 0, &mine},
      {&other, getHello(0x8000), 0, &mine},
      {&other, request(0x80, 4, hello + u16(2) + u16(3) + u16(3) + u16(1)), 0, &mine},
      // Puts are not refused; the holder keeps its lock under the new stamp.
      {&other, putHello(0x400), 0, &mine},
      {jobs_.get(), putHello(0x400), 0, &mine},
      {jobs_.get(), check, 0, &mine},
      {&other, lock(0, ll({})), 0, &mine},          // another job's release leaves the lock
      {jobs_.get(), lock(0, stale), 286, nullptr},  // stale, and released all the same
      {jobs_.get(), lock(0, ll({})), 0, nullptr},
      {&other, lock(0x4000), 0, &otherJob},
      {jobs_.get(), getHello(0x4000), 298, &otherJob},
      {jobs_.get(), request(1, 9, u32(0) + Bytes{0} + llText("MYLIB/QTXTSRC(NONE)") + ll({})), 295,
       &otherJob},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    const Answer answer = step.job->answer(step.req);
    ASSERT_FALSE(answer.empty());
    ASSERT_GE(answer[0].size(), 10u);
    EXPECT_EQ(answer[0][4], 0) << "status";
    EXPECT_EQ(getU16BE(answer[0].data() + 8), step.rc);
    if (step.rc == 298 && step.req == check) {
      EXPECT_EQ(Bytes(answer[0].begin() + 14, answer[0].begin() + 58),
                room("MYLIB") + room("QTXTSRC") + room("HELLO") + room("TXT"))
          << "the names are filled";
    } else if (step.rc == 298) {
      EXPECT_EQ(answer, Answer{replyHead(1, getU16BE(step.req.data() + 2), 298)});
    }
    const auto holder = model_->memberLocks().holder(key);
    EXPECT_EQ(holder, step.holder ? std::optional(step.holder->number) : std::nullopt);
  }
  // The table outside the host names the holder; the job's end takes its locks.
  std::ifstream table(dir_ / "locks");
  std::string line;
  std::getline(table, line);
  EXPECT_EQ(line, key + " " + otherJob.numberText() + "/ALICE/OTHER");
  registration.reset();
  EXPECT_EQ(model_->memberLocks().holder(key), std::nullopt);
  EXPECT_EQ(fs::file_size(dir_ / "locks"), 0u);
  EXPECT_EQ(getU16BE(ask(lock(0x4000))[0].data() + 8), 0);
  EXPECT_EQ(model_->memberLocks().holder(key), mine.number);
}

TEST_F(HostJobRequestsTest, APutRuleEmptiesThePutsStamp) {
  FaultPlan plan;
  plan.add("put-stamp=none member=MYLIB/QTXTSRC(HELLO) times=1");
  jobs_->setLanguageSettings({false, &plan});
  const std::vector<Bytes> records{ebcdic("000100231001Hello")};
  EXPECT_EQ(stampOf(ask(put("MYLIB/QTXTSRC(OTHER)", 0x400, {}, records))).size(), 16u);
  EXPECT_EQ(ask(put("MYLIB/QTXTSRC(HELLO)", 0x400, {}, records)),
            Answer{replyHead(1, 3, 0) + u32(0x400) + u16(0)});
  EXPECT_EQ(model_->sourceFiles().member("MYLIB", "QTXTSRC", "HELLO")->records->size(), 1u)
      << "stored all the same";
  EXPECT_EQ(stampOf(ask(put("MYLIB/QTXTSRC(HELLO)", 0x400, {}, records))).size(), 16u);
}

TEST_F(HostJobRequestsTest, SetFileInformationStoresTypeAndText) {
  const Bytes hello = llText("MYLIB/QTXTSRC(HELLO)");
  EXPECT_EQ(ask(request(1, 7, u32(0) + Bytes{0} + hello + llText("anything"))),
            Answer{replyHead(1, 7, 0)});
  EXPECT_EQ(model_->sourceFiles().memberInfo("MYLIB", "QTXTSRC", "HELLO")->type, "TXT");
  EXPECT_EQ(ask(request(1, 7,
                        u32(0x0A200000) + Bytes{0} + hello + llText("rpg") + llText("New text") +
                            llText("ignored"))),
            Answer{replyHead(1, 7, 0)});
  EXPECT_EQ(
      ask(request(1, 7, u32(0x08000000) + Bytes{0} + llText("MYLIB/QTXTSRC(NONE)") + llText("X"))),
      Answer{replyHead(1, 7, 295)});
  // The change is the host's own: a host started anew over the directory finds it.
  HostModel again(dir_);
  const auto info = again.sourceFiles().memberInfo("MYLIB", "QTXTSRC", "HELLO");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, "RPG");
  EXPECT_EQ(info->text, "New text");
  EXPECT_EQ(info->changed, kSeeded);
}

TEST_F(HostJobRequestsTest, DatesAnswerEachNameAndSetTheLastChange) {
  const Bytes names = Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)") + Bytes{0} +
                      llText("MYLIB/QTXTSRC(NONE)") + Bytes{0} + llText("NOLIB/QTXTSRC(X)");
  EXPECT_EQ(ask(request(1, 10, u32(0x80000000) + names)),
            Answer{replyHead(1, 10, 0) + u32(0x80000000) + u16(0) + hex("07e7 0b 0e 16 0d 14 00") +
                   u16(295) + u16(287)});
  // The year comes in the workstation's order: 1999 is CF 07.
  EXPECT_EQ(ask(request(1, 11, u32(0x80000000) + hex("cf07 0c 1f 17 3b 3a 00") + names)),
            Answer{replyHead(1, 11, 0) + u32(0x80000000) + u16(0) + u16(295) + u16(287)});
  EXPECT_EQ(ask(request(1, 10, u32(0x80000000) + names)).at(0),
            replyHead(1, 10, 0) + u32(0x80000000) + u16(0) + hex("07cf 0c 1f 17 3b 3a 00") +
                u16(295) + u16(287));
  EXPECT_EQ(HostModel(dir_).sourceFiles().memberInfo("MYLIB", "QTXTSRC", "HELLO")->changed,
            946684798);  // 1999-12-31 23:59:58 UTC
  for (const Bytes& bad : {request(1, 10, u32(0x80000000) + Bytes{1} + llText("HELLO")),
                           request(1, 11, u32(0x80000000) + hex("cf07 0d 1f 17 3b 3a 00")),
                           request(1, 10, u32(0x80000000) + Bytes{0} + u16(9) + ebcdic("AB"))}) {
    EXPECT_EQ(ask(bad).at(0)[4], 7) << ::testing::PrintToString(bad);
  }
}

TEST_F(HostJobRequestsTest, DeleteRemovesTheMemberWhoseStampIsCurrent) {
  const Bytes hello = llText("MYLIB/QTXTSRC(HELLO)");
  EXPECT_EQ(ask(request(1, 6, Bytes{0} + hello + ll(ebcdic("20000101000000")))),
            Answer{replyHead(1, 6, 286)});
  EXPECT_EQ(ask(request(1, 6, Bytes{0} + hello + ll(kSeededStamp))), Answer{replyHead(1, 6, 0)});
  EXPECT_EQ(ask(request(1, 6, Bytes{0} + hello + ll({}))), Answer{replyHead(1, 6, 295)});
  EXPECT_FALSE(fs::exists(dir_ / "libraries/MYLIB/QTXTSRC/HELLO.TXT"));
  EXPECT_FALSE(HostModel(dir_).sourceFiles().memberInfo("MYLIB", "QTXTSRC", "HELLO"));
  EXPECT_EQ(ask(request(1, 6, Bytes{0} + llText("MYLIB/QCLSRC(A)") + ll({}))),
            Answer{replyHead(1, 6, 0)});
}

TEST_F(HostJobRequestsTest, FaultsCutTheDataOrMakeTheMemberMissing) {
  const Bytes req = request(1, 4, u32(0x20000000) + Bytes{0} + llText("MYLIB/QTXTSRC(HELLO)"));
  jobs_->failNextAnswer(AnswerFault::kNoMemberWithData);
  EXPECT_EQ(ask(req), Answer{replyHead(1, 4, 295) + u32(0x20000000) + u32(92)});
  jobs_->failNextAnswer(AnswerFault::kDataCut);
  EXPECT_EQ(ask(req), Answer{replyHead(1, 4, 0) + u32(0x20000000)});
}

TEST_F(HostJobRequestsTest, MessageTextsHoldTheSelectedItemsInTheirOrder) {
  seed("MYLIB/MSGF.msgf", "# messages\nABC0001 30|ABC|Second|Third\nABC0002 5\n");
  auto text = [](const std::string& key, std::uint32_t options) {
    return request(2, 5, u32(options) + llText(key));
  };
  EXPECT_EQ(
      ask(text("ABC0001 MSGF", 0xF0000000)),
      Answer({replyHead(2, 5, 0) + llText("ABC") + u32(30) + llText("Second") + llText("Third")}));
  EXPECT_EQ(ask(text("abc0001 mylib/msgf", 0x40000000)),
            Answer({replyHead(2, 5, 0) + llText("Second")}));
  EXPECT_EQ(ask(text("ABC0002 MSGF", 0x90000000)),
            Answer({replyHead(2, 5, 0) + llText("") + u32(5)}));
  EXPECT_EQ(ask(text("CPF9810", 0x80000000)), Answer({replyHead(2, 5, 0) + u32(40)}));
  EXPECT_EQ(ask(text("ABC0003 MSGF", 0x10000000)), Answer({replyHead(2, 5, 295)}));
  EXPECT_EQ(ask(text("ABC0001 QGPL/MSGF", 0x10000000)), Answer({replyHead(2, 5, 291)}));
  EXPECT_EQ(ask(text("ABC0001 NONE", 0x10000000)), Answer({replyHead(2, 5, 291)}));
  // A message file with a line that makes no sense fails the request.
  seed("MYLIB/BAD.msgf", "ABC0001 many|text\n");
  EXPECT_EQ(ask(text("ABC0001 BAD", 0x10000000)), Answer({replyHead(2, 5, 0, 7)}));
}

TEST(RunLength, CodesAndExpandsRecords) {
  struct Case {
    Bytes plain;
    Bytes coded;
  } cases[] = {
      {hex("404040c141"), hex("8340 81c1 41")},
      {Bytes(130, 0x40), hex("ff40 8340")},
      {hex("41"), hex("41")},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runLengthCode(c.plain), c.coded);
    EXPECT_EQ(runLengthExpand(c.coded, 1000), c.plain);
  }
  EXPECT_EQ(runLengthExpand(hex("80 41 42"), 10), hex("42"));  // 0x80: nothing
  EXPECT_FALSE(runLengthExpand(hex("41 83"), 10));             // nothing to repeat
  EXPECT_FALSE(runLengthExpand(hex("ff40"), 126));             // beyond the limit
}

TEST_F(HostJobRequestsTest, LanguageServicesAnswerAtByteTen) {
  // Member information: name, text, type, record count, record length.
  const Answer info = ask(request(0x80, 5, llText("MYLIB/QTXTSRC(HELLO)")));
  ASSERT_EQ(info.size(), 1u);
  Bytes text = ebcdic("Greeting");
  text.resize(51, 0);
  EXPECT_EQ(info[0], replyHead(0x80, 5, 0) + room("HELLO") + text + room("TXT", 56) + Bytes(2, 0) +
                         u32(2) + u32(0) + u16(92) + u16(0));
  EXPECT_EQ(ask(request(0x80, 5, llText("MYLIB/QTXTSRC(NONE)")))[0], replyHead(0x80, 5, 295));

  // The object check, then the older form of a job of an earlier release.
  const Bytes check =
      request(0x80, 4, llText("*ALLLIBL/QTXTSRC(HELLO)") + u16(2) + u16(12) + u16(3) + u16(1));
  const Bytes names = room("MYLIB") + room("QTXTSRC") + room("HELLO") + room("TXT");
  EXPECT_EQ(ask(check)[0], replyHead(0x80, 4, 0) + u32(0x40000000) + names +
                               ebcdic("Greeting", 132) + u16(0) + u16(0x0800));
  jobs_->setLanguageSettings({true, nullptr});
  EXPECT_EQ(ask(check)[0], replyHead(0x80, 4, 0) + u32(0x40000000) + names + u16(0) + u16(0x0800));
  EXPECT_EQ(
      ask(request(0x80, 4, llText("NOLIB/QTXTSRC(HELLO)") + u16(2) + u16(12) + u16(3) + u16(1)))[0],
      replyHead(0x80, 4, 288));
  // A member that can only be read says so in the check flags.
  const Bytes keys = u16(2) + u16(12) + u16(3) + u16(1);
  const Answer readOnly = ask(request(0x80, 4, llText("MYLIB/QCLSRC(B)") + keys));
  ASSERT_GT(readOnly[0].size(), replyHead(0x80, 4, 0).size());
  EXPECT_EQ(Bytes(readOnly[0].end() - 2, readOnly[0].end()), u16(0x4800));

  // Edit words: the short form, and the long one for a '3'.
  const Bytes word = ebcdic("  0.", 259);
  EXPECT_EQ(ask(request(0x80, 2, u16(1) + u16(2) + u16(3) + word + Bytes{0}))[0],
            replyHead(0x80, 2, 0) + u16(4) + ebcdic("  0.") + Bytes(252, 0));
  const Answer longForm =
      ask(request(0x80, 2, u16(1) + u16(2) + u16(3) + ebcdic("3 AB C", 259) + Bytes{0}));
  ASSERT_EQ(longForm[0].size(), 10u + 1106);
  EXPECT_EQ(Bytes(longForm[0].begin() + 10, longForm[0].begin() + 10 + 2 + 43 + 2 * 212),
            u16(2) + ebcdic("3 AB C", 43) + ebcdic("AB", 212) + ebcdic("C", 212));

  // CCSID check; a malformed request fails.
  EXPECT_EQ(ask(request(0x80, 7, u16(37)))[0], replyHead(0x80, 7, 0));
  EXPECT_EQ(ask(request(0x80, 7, u16(4711)))[0], replyHead(0x80, 7, 8));
  EXPECT_EQ(ask(request(0x80, 7, u32(37)))[0], replyHead(0x80, 7, 0, 7));
}

TEST_F(HostJobRequestsTest, ObjectCheckAnswersByKindAccessAndTheFilesReaders) {
  fs::create_directories(dir_ / "libraries/MYLIB/QREADSRC");
  seed("MYLIB/QREADSRC/source.conf", "readers bob alice\nnoseq\n");
  seed("MYLIB/QREADSRC/M.TXT", "");
  // The host reads its source files when it starts.
  jobs_.reset();
  model_ = std::make_unique<HostModel>(dir_);
  const UserProfile alice = seedAlice(*model_);
  jobs_ = std::make_unique<HostJobRequests>(*model_, startJob(*model_, alice, "MERLSRV"));
  struct Case {
    const char* name;
    std::uint16_t kind, access, rc;
    std::uint32_t attributes;  // of an answer 0
  } cases[] = {
      {"MYLIB/QREADSRC(M)", 2, 12, 292, 0},       // a reader may not change it
      {"MYLIB/QREADSRC(M)", 2, 2, 0, 0},          // but may read it; noseq: no bit 30
      {"MYLIB/QREADSRC(NEW)", 5, 12, 292, 0},     // nor create one
      {"MYLIB/QTXTSRC(NEW)", 5, 12, 295, 0},      // may be created
      {"MYLIB/QTXTSRC(NEW)", 2, 12, 295, 0},      // is missing
      {"MYLIB/QTXTSRC(HELLO)", 2, 12, 0, 0x40000000},
      {"NOLIB/QTXTSRC(NEW)", 5, 12, 288, 0},
      {"MYLIB/NOFILE(NEW)", 5, 2, 291, 0},
  };
  for (const Case& c : cases) {
    const Answer answer = ask(request(0x80, 4, llText(c.name) + u16(c.kind) + u16(c.access) +
                                                    u16(3) + u16(1)));
    ASSERT_EQ(answer.size(), 1u) << c.name;
    const Bytes head = replyHead(0x80, 4, c.rc);
    ASSERT_GE(answer[0].size(), head.size()) << c.name;
    EXPECT_EQ(Bytes(answer[0].begin(), answer[0].begin() + head.size()), head)
        << c.name << " " << c.kind << "," << c.access;
    if (c.rc == 0) {
      EXPECT_EQ(Bytes(answer[0].begin() + head.size(), answer[0].begin() + head.size() + 4),
                u32(c.attributes))
          << c.name;
    }
  }
}

}  // namespace
}  // namespace merl::hostsim::testing
