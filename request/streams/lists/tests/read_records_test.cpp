// The decoders of read records as golden bytes (field descriptions, field-list, database-file,
// syntax-check and command records), and reads of records a scripted daemon path hands out:
// end codes, long runs of filtered list entries, the command window, and the opcodes a read
// refuses.

#include "request/streams/lists/read_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "common/request_protocol.h"
#include "request/ktxcreq.h"
#include "request/services/daemon/daemon_path.h"
#include "request/streams/transport/adecb.h"
#include "request/streams/lists/command_records.h"
#include "request/streams/lifecycle/stream_hooks.h"
#include "request/testing/command_window_recorder.h"
#include "request/testing/translation_fixture.h"

namespace merl::request {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::iconvText;
using testing::xcbFor;

constexpr char kScripted[] = "SCRIPT";

Bytes host(const std::string& text) {
  const std::string converted = iconvText("CP1252", "CP037", text);
  return Bytes(converted.begin(), converted.end());
}
Bytes room(const std::string& text, std::size_t width) {
  Bytes out = host(text);
  out.resize(width, 0);
  return out;
}
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
Bytes ll(const std::string& text) {
  Bytes out;
  const Bytes bytes = host(text);
  u16(out, static_cast<std::uint16_t>(bytes.size()));
  append(out, bytes);
  return out;
}
std::string le16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// A field description with details and five characters of heading texts (2 + 3).
Bytes fieldDescription() {
  Bytes r = room("FLD1", 11);
  append(r, room("FMT", 11));
  append(r, host("A"));
  append(r, room("Text", 51));
  for (std::uint16_t v = 1; v <= 5; ++v) u16(r, v);
  u16(r, 2);
  u16(r, 3);
  for (std::uint16_t v = 7; v < 14; ++v) u16(r, v);
  r.push_back(0);
  append(r, host("ABCD"));
  append(r, room("Heading", 63));
  append(r, host(std::string(73, ' ') + "XYZ12"));
  return r;
}

class ReadRecordsTest : public ::testing::Test {
 protected:
  XCB xcb_ = xcbFor(1252, 37);
};

TEST_F(ReadRecordsTest, AFieldDescriptionIsDecodedInPlace) {
  Bytes r = fieldDescription();
  ASSERT_EQ(r.size(), 248u);
  ASSERT_EQ(AdeDecodeReadRecord(kFieldDetails | kFieldHeadingTexts, r, &xcb_), 0);
  const std::string got(r.begin(), r.end());
  EXPECT_EQ(got.substr(0, 23), std::string("FLD1\0\0\0\0\0\0\0FMT\0\0\0\0\0\0\0\0A", 23));
  EXPECT_STREQ(got.c_str() + 23, "Text");
  std::string numbers;
  for (std::uint16_t v : {1, 2, 3, 4, 5, 2, 3, 7, 8, 9, 10, 11, 12, 13}) numbers += le16(v);
  EXPECT_EQ(got.substr(74, 28), numbers);
  EXPECT_EQ(got.substr(102, 5), std::string("\0ABCD", 5));
  EXPECT_STREQ(got.c_str() + 107, "Heading");
  EXPECT_EQ(got.substr(170), std::string(73, ' ') + "XYZ12");

  // Without details only the first 84 bytes are looked at.
  Bytes base = fieldDescription();
  base.resize(84);
  ASSERT_EQ(AdeDecodeReadRecord(0, base, &xcb_), 0);
  EXPECT_EQ(std::string(base.begin() + 74, base.end()).substr(0, 4), le16(1) + le16(2));
}

TEST_F(ReadRecordsTest, AShortOrInconsistentFieldDescriptionIsRefusedAndLeftAlone) {
  struct Case {
    std::uint32_t flags;
    std::size_t size;
    std::uint16_t headings = 0;  // the u16 at 84, when set
  };
  const Case cases[] = {
      {0, 0},
      {0, 83},
      {kFieldDetails, 84},
      {kFieldDetails, 242},
      {kFieldDetails | kFieldHeadingTexts, 247},
      {kFieldDetails | kFieldHeadingTexts, 248, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes r = fieldDescription();
    if (c.headings) {
      r[84] = static_cast<std::uint8_t>(c.headings >> 8);
      r[85] = static_cast<std::uint8_t>(c.headings);
    }
    const Bytes before = r;
    EXPECT_EQ(AdeDecodeReadRecord(c.flags, std::span(r).first(c.size), &xcb_), kAdeTransportFailed);
    EXPECT_EQ(r, before);
  }
}

TEST_F(ReadRecordsTest, FieldListAndDatabaseFileRecords) {
  Bytes field;
  for (std::uint16_t v : {10, 4, 2}) u16(field, v);
  append(field, host("NAME      Some text"));
  std::uint16_t outLength = 0;
  ASSERT_EQ(decodeFieldListRecord(kClassicPolicy, 0, field, &outLength, &xcb_), 0);
  EXPECT_EQ(outLength, field.size());
  EXPECT_EQ(std::string(field.begin(), field.end()),
            le16(10) + le16(4) + le16(2) + "NAME      Some text");

  Bytes five(5, 0xF1);
  EXPECT_EQ(decodeFieldListRecord(kClassicPolicy, 0, five, &outLength, &xcb_), kAdeTransportFailed);
  EXPECT_EQ(five, Bytes(5, 0xF1));

  Bytes file = host("QTXTSRC   MYLIB     Text");
  ASSERT_EQ(decodeDatabaseFileRecord(kClassicPolicy, 0x40, file, &outLength, &xcb_), 0);
  EXPECT_EQ(std::string(file.begin(), file.end()), "QTXTSRC   MYLIB     Text");
  EXPECT_EQ(outLength, file.size());
}

TEST_F(ReadRecordsTest, SyntaxCheckOutputIsItsTextNulTerminated) {
  Bytes record = ll("Line 1: ok");
  record.resize(record.size() + 3, 0xEE);
  char target[16];
  std::uint16_t outLength = 0;
  ASSERT_EQ(decodeSyntaxRecord(kClassicPolicy, record, target, &outLength, &xcb_), 0);
  EXPECT_STREQ(target, "Line 1: ok");
  EXPECT_EQ(outLength, 10);
  const Bytes overlong{0x00, 0x20, 0xC1};
  EXPECT_EQ(decodeSyntaxRecord(kClassicPolicy, overlong, target, &outLength, &xcb_),
            kAdeTransportFailed);
}

// ---- Command records ----

Bytes commandRecord(std::uint32_t severity) {
  Bytes r = ll("CPF1234");
  for (int shift = 24; shift >= 0; shift -= 8)
    r.push_back(static_cast<std::uint8_t>(severity >> shift));
  append(r, ll("Hello"));
  append(r, {1, 2, 3, 4, 5, 6});
  append(r, ll("More"));
  return r;
}

TEST_F(ReadRecordsTest, CommandRecordsDeliverTheItemsTheirFlagsSelect) {
  const std::string six("\x01\x02\x03\x04\x05\x06", 6);
  struct Case {
    std::uint32_t flags;
    std::size_t room;
    std::uint16_t rc;
    std::string text;  // up to and with its NUL
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {0x10000000, 64, 0, std::string("CPF1234\0", 8), {}},
      {0x90000000, 64, 0, std::string("CPF1234\n  7\0", 12), {}},
      // The six bytes behind the text come as received; as the last bytes written, the last of
      // them gives way to the NUL.
      {0xD0000000, 64, 0, "CPF1234\n  7\nHello\n" + six.substr(0, 5) + '\0', {"CPF1234   7 Hello"}},
      {0xF0000000,
       64,
       0,
       "CPF1234\n  7\nHello\n" + six + std::string("More\0", 5),
       {"CPF1234   7 Hello"}},
      // Without room for all six behind the text, none of them.
      {0xD0000000, 20, 0, std::string("CPF1234\n  7\nHello\0", 18), {"CPF1234   7 Hello"}},
      // Cut to the room: the severity has no room, the text keeps one character.
      {0xD0000000, 10, kAdeRecordCut, std::string("CPF1234\nH\0", 10), {"CPF1234 H"}},
      {0x90000000, 5, kAdeRecordCut, std::string("CPF1\0", 5), {}},
      {0x80000000, 4, 0, std::string("\0", 1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SCOPED_TRACE(c.room);
    Bytes record;
    if (c.flags & kCommandIdentifier) append(record, ll("CPF1234"));
    if (c.flags & kCommandSeverity) append(record, {0, 0, 0, 7});
    if (c.flags & kCommandText) {
      append(record, ll("Hello"));
      append(record, {1, 2, 3, 4, 5, 6});
    }
    if (c.flags & kCommandFurtherText) append(record, ll("More"));
    std::vector<char> target(c.room + 4, '#');
    std::vector<std::string> logged;
    std::uint16_t outLength = 77;
    EXPECT_EQ(decodeCommandRecord(kClassicPolicy, c.flags, record, std::span(target).first(c.room),
                                  &outLength, &xcb_,
                                  [&](const char* text) { logged.emplace_back(text); }),
              c.rc);
    EXPECT_EQ(std::string(target.data(), c.text.size()), c.text);
    EXPECT_EQ(std::string(target.data() + c.room, 4), "####");
    EXPECT_EQ(logged, c.logged);
    EXPECT_EQ(outLength, 77);
  }
}

TEST_F(ReadRecordsTest, APlainCommandRecordIsItsTextThenTheRawBytes) {
  Bytes record = ll("Done.");
  append(record, {0xAA, 0xBB});
  std::vector<std::string> logged;
  auto log = [&](const char* text) { logged.emplace_back(text); };
  char target[12];
  std::uint16_t outLength = 0;
  ASSERT_EQ(decodeCommandRecord(kClassicPolicy, 0, record, target, &outLength, &xcb_, log), 0);
  EXPECT_EQ(std::string(target, outLength), std::string("Done.\0\xAA\xBB", 8));
  EXPECT_EQ(logged, std::vector<std::string>{"Done."});

  // An LL length beyond the record, or an item the record does not hold.
  const Bytes overlong{0x00, 0x09, 0xC1};
  EXPECT_EQ(decodeCommandRecord(kClassicPolicy, 0, overlong, target, &outLength, &xcb_, log),
            kAdeTransportFailed);
  EXPECT_EQ(decodeCommandRecord(kClassicPolicy, 0x90000000, ll("CPF1234"), target, &outLength,
                                &xcb_, log),
            kAdeTransportFailed);
}

// ---- Reads of scripted records ----

// A daemon path whose served alias hands out the records a test gives it. Its texts translate
// through the classic translator (the connection record names no daemon-served alias).
class ScriptedDaemonPath final : public DaemonPath {
 public:
  ScriptedDaemonPath() : previous_(setDaemonPath(this)) {}
  ~ScriptedDaemonPath() override { setDaemonPath(previous_); }

  std::deque<Bytes> records;

  int isVDEServer(const char* server) override {
    return server != nullptr && std::strcmp(server, kScripted) == 0;
  }
  std::uint16_t connectXcb(const char*) override { return 0; }
  std::optional<XCB> xcb(const char*) override { return xcb_; }
  std::uint16_t sendRequest(ADECB*, const void*, std::uint16_t, const char*) override { return 0; }
  std::uint16_t spaceRead(void* buffer, int* length, ADECB*) override {
    if (records.empty()) {
      *length = 0;
      return 0;
    }
    const Bytes record = std::move(records.front());
    records.pop_front();
    if (static_cast<int>(record.size()) > *length) return 133;
    if (!record.empty()) std::memcpy(buffer, record.data(), record.size());
    *length = static_cast<int>(record.size());
    return 0;
  }

 private:
  XCB xcb_ = xcbFor(1252, 37);
  DaemonPath* previous_;
};

struct StreamDeleter {
  void operator()(ADECB* adecb) const { AdeFreeADECB(adecb); }
};
using Stream = std::unique_ptr<ADECB, StreamDeleter>;

Stream scriptedStream(std::uint8_t opcode, std::uint32_t flags) {
  Stream stream(new ADECB);
  stream->opcode = opcode;
  stream->openFlags = flags;
  setServer(*stream, kScripted);
  stream->ioBuffer.assign(4098, 0);
  return stream;
}

class ScriptedReadTest : public ::testing::Test {
 protected:
  ScriptedDaemonPath daemon_;
  StreamHooksOverride hooks_;
  char buffer_[64];
  std::uint16_t length_ = 0;
};

TEST_F(ScriptedReadTest, EndRecordsEndTheMemberWithTheirCode) {
  struct Case {
    std::uint32_t flags;
    Bytes end;
    std::uint16_t rc;
  };
  const Case cases[] = {
      {0, {0xFF, 0xFF, 0x00, 0x00}, kAdeEndOfData},
      {0, {0xFF, 0xFF, 0x00, 0x05}, 5},
      {0, {0xFF, 0xFF}, kAdeTransportFailed},
      {0, {0x00}, kAdeTransportFailed},
      {kOpenStreamMode, {0xFF, 0xFF, 0x00, 0x00}, 0},
      {kOpenStreamMode, {0xFF, 0xFF, 0x00, 0x05}, 5},
      {kOpenStreamMode, {0xFF, 0xFF, 0x00}, kAdeTransportFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    Stream stream = scriptedStream(kOpMemberRead, c.flags);
    daemon_.records = {c.end};
    length_ = 99;
    EXPECT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), c.rc);
    EXPECT_EQ(length_, 0);
  }
}

TEST_F(ScriptedReadTest, ALongRunOfFilteredEntriesIsReadPastWithoutDeepCalls) {
  auto entry = [](const std::string& name, const std::string& type) {
    Bytes r{0};
    append(r, ll(name));
    append(r, ll(""));
    append(r, ll(type));
    return r;
  };
  Stream stream = scriptedStream(kOpList, 0x08000000);
  stream->typeFilter = strdup("TXT");
  stream->filterOn = 1;
  for (int i = 0; i < 10000; ++i) daemon_.records.push_back(entry("SKIPPED", "CLP"));
  daemon_.records.push_back(entry("FOUND", "TXT"));
  for (int i = 0; i < 10000; ++i) daemon_.records.push_back(entry("SKIPPED", "RPG"));
  daemon_.records.push_back({});
  ASSERT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), 0);
  EXPECT_EQ(std::string(buffer_, length_), "FOUND TXT ");
  EXPECT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), kAdeEndOfData);
  EXPECT_TRUE(daemon_.records.empty());
}

TEST_F(ScriptedReadTest, AFieldDescriptionCutByTheBufferIs388AndAShortOne133) {
  Bytes record = fieldDescription();
  record.resize(200);
  std::vector<char> buffer(300);
  for (auto [room, rc] : {std::pair{200, kAdeRecordCut}, {300, kAdeTransportFailed}}) {
    Stream stream = scriptedStream(kOpList, kFieldDetails);
    stream->withFieldNames = 1;
    daemon_.records = {record};
    EXPECT_EQ(VDERead(stream.get(), buffer.data(), static_cast<std::uint16_t>(room), &length_), rc);
  }
}

TEST_F(ScriptedReadTest, CommandReadsLogEachMessageAndShowTheWindowUnlessTold) {
  for (std::uint32_t quiet : {0u, 0x2000u}) {
    SCOPED_TRACE(quiet);
    testing::CommandWindowRecorder windows;
    Stream stream = scriptedStream(kOpCommand, 0xD0000000 | quiet);
    daemon_.records = {commandRecord(30), commandRecord(7)};
    daemon_.records[0].resize(daemon_.records[0].size() - 6);  // without the further text
    daemon_.records[1].resize(daemon_.records[1].size() - 6);
    ASSERT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), 0);
    // The message type's bytes follow the text as the host sent them.
    EXPECT_EQ(std::string(buffer_, 24),
              std::string("CPF1234\n 30\nHello\n\x01\x02\x03\x04\x05\0", 24));
    ASSERT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), 0);
    EXPECT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), kAdeEndOfData);
    // Each read has a window of its own; a shown one ends with the line end of its showing, and
    // one not shown leaves no file, since no editor takes it.
    const std::multiset<std::string> shown{"CPF1234  30 Hello\n\n", "CPF1234   7 Hello\n\n"};
    EXPECT_EQ(windows.files(), quiet ? std::multiset<std::string>() : shown);
    if (!quiet) {
      const testing::CommandWindowRecorder::Arguments editor{"MERLEDIT", "/C",      "MERL",
                                                             "D",        kScripted, " "};
      const auto starts = windows.starts(2);
      ASSERT_EQ(starts.size(), 2u);
      for (auto arguments : starts) {
        ASSERT_EQ(arguments.size(), 7u);
        arguments.pop_back();  // the window's file
        EXPECT_EQ(arguments, editor);
      }
    }
  }
}

TEST_F(ScriptedReadTest, StreamsThatCannotBeReadSaySo) {
  EXPECT_EQ(AdeRead(nullptr, buffer_, sizeof buffer_, &length_), kAdeEndOfData);
  EXPECT_EQ(VDERead(nullptr, buffer_, sizeof buffer_, &length_), kAdeEndOfData);
  for (auto [opcode, rc] : {std::pair<std::uint8_t, std::uint16_t>{kOpEditorDocument, 7},
                            {kOpMemberWrite, 134},
                            {kOpLanguageStream, 134},
                            {22, 134},
                            {24, 134}}) {
    Stream stream = scriptedStream(opcode, 0);
    std::memset(buffer_, '#', sizeof buffer_);
    EXPECT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), rc);
    EXPECT_EQ(buffer_[0], '#');
  }
  // A field list served from a shadow file that is not open.
  Stream cached = scriptedStream(kOpFieldList, kOpenUseCache);
  cached->shadowPath = "/nonexistent/shadow";
  EXPECT_EQ(AdeRead(cached.get(), buffer_, sizeof buffer_, &length_), kAdeShadowFileFailed);
}

// Shadow-file records as the cache keeps them: u16 little-endian length, then the bytes.
std::uint16_t readLsfRecord(std::FILE* file, void* buffer, std::uint16_t* length) {
  std::uint8_t head[2];
  const std::size_t got = std::fread(head, 1, 2, file);
  if (got == 0) return kAdeEndOfData;
  const std::uint16_t size = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
  if (got != 2 || size > *length) return kCacheBadRecord;
  if (std::fread(buffer, 1, size, file) != size) return kCacheBadData;
  *length = size;
  return 0;
}

TEST_F(ScriptedReadTest, AListServedFromItsShadowFileReadsItsRecordsAndRefusesBadOnes) {
  hooks_->readShadowRecord = readLsfRecord;
  for (auto [bytes, codes] : {std::pair<std::string, std::vector<std::uint16_t>>{
                                  std::string("\3\0abc\1\0d", 8), {0, 0, kAdeEndOfData}},
                              {std::string("\5\0ab", 4), {kAdeShadowFileFailed}},
                              {std::string("\x7F", 1), {kAdeShadowFileFailed}}}) {
    Stream stream = scriptedStream(kOpList, kOpenUseCache);
    stream->shadowPath = "shadow";
    stream->shadowFp = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), stream->shadowFp);
    std::rewind(stream->shadowFp);
    std::string got;
    for (std::uint16_t code : codes) {
      EXPECT_EQ(VDERead(stream.get(), buffer_, sizeof buffer_, &length_), code);
      if (code == 0) got.append(buffer_, length_);
    }
    EXPECT_EQ(got, codes.size() > 1 ? "abcd" : "");
  }
}

}  // namespace
}  // namespace merl::request
