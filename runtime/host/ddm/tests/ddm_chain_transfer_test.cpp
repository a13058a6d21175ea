// How DDM chains are cut into records and put together again, on bytes written independently of
// the library's encoders.

#include "runtime/host/ddm/ddm_chain_transfer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/datastream/ddm/ddm_byte_string.h"
#include "runtime/datastream/ddm/tests/ddm_bytes.h"
#include "runtime/host/ddm/tests/ddm_test_chains.h"
#include "runtime/host/ddm/tests/record_stream.h"
#include "runtime/host/frame/ddm_global.h"
#include "runtime/host/frame/error_log.h"

namespace {

using namespace ddm_test;
using ddm_test::RecordStream;

// A request DSS of the given total length, its command carrying a byte string.
std::unique_ptr<DdmDss> requestDss(std::size_t length) {
  auto dss = std::make_unique<DdmDss>(false);
  auto command = std::make_unique<DdmCommand>(DdmCommandCode::kSubmitRemoteCommand);
  command->addChild(std::make_unique<DdmLlCpItem>(
      0xD103, std::make_unique<DdmByteString>(std::string(length - 6 - 4 - 4, 'c'))));
  dss->addChild(std::move(command));
  return dss;
}

struct Record {
  Bytes bytes;
  char flag;
};

std::vector<Record> recordsOf(DdmChain& chain) {
  std::vector<Record> records;
  EXPECT_EQ(writeDdmChain(chain,
                          [&](DsItem& record, char flag) {
                            records.push_back({composed(record), flag});
                            return 0;
                          }),
            0);
  return records;
}

// The chain's bytes as the records carry them: the segments of a long DSS without their length
// fields, behind the one its length field would hold (0xFFFF: a length it cannot say).
Bytes reassembled(const std::vector<Record>& records) {
  Bytes joined;
  bool inSegments = false;
  for (const Record& record : records) {
    const bool continued = (record.bytes[0] & 0x80) != 0;
    if (!continued && !inSegments) {
      joined.insert(joined.end(), record.bytes.begin(), record.bytes.end());
      continue;
    }
    if (!inSegments) joined.insert(joined.end(), {0xFF, 0xFF});
    joined.insert(joined.end(), record.bytes.begin() + 2, record.bytes.end());
    inSegments = continued;
  }
  return joined;
}

TEST(DdmChainWriting, RecordsAndFlags) {
  const struct {
    const char* label;
    std::size_t request;
    std::vector<std::size_t> objects;
    std::vector<std::size_t> sizes;  // of each record
    std::vector<bool> continued;     // each record's length field has the continuation bit
    std::vector<char> flags;
  } cases[] = {
      {"two DSS in one record", 40, {100}, {140}, {false}, {1}},
      {"a chain of 0x7FFF bytes in one record", 0x7000, {0xFFF}, {0x7FFF}, {false}, {1}},
      {"a longer chain DSS by DSS", 0x7000, {0x1000}, {0x7000, 0x1000}, {false, false}, {0, 1}},
      {"a DSS of 70,000 bytes",
       100,
       {70000},
       {100, 0x7FFF, 0x7FFF, 70000 - 2 * 0x7FFD},
       {false, true, true, false},
       {0, 0, 0, 1}},
      {"a DSS of 0x8000 bytes and one behind it",
       100,
       {0x8000, 50},
       {100, 0x7FFF, 3, 50},
       {false, true, false, false},
       {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    DdmChain chain(nullptr);
    chain.appendDss(requestDss(c.request));
    for (std::size_t length : c.objects) chain.appendDss(objectDss(length));
    const std::vector<Record> records = recordsOf(chain);
    ASSERT_EQ(records.size(), c.sizes.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i].bytes.size(), c.sizes[i]) << "record " << i;
      EXPECT_EQ((records[i].bytes[0] & 0x80) != 0, c.continued[i]) << "record " << i;
      EXPECT_EQ(records[i].flag, c.flags[i]) << "record " << i;
    }
    EXPECT_EQ(reassembled(records), composed(chain));
  }
}

TEST(DdmChainWriting, TheFirstFailedWriteEndsIt) {
  DdmChain chain(nullptr);
  chain.appendDss(requestDss(100));
  chain.appendDss(objectDss(70000));
  int writes = 0;
  EXPECT_EQ(writeDdmChain(chain, [&](DsItem&, char) { return ++writes == 2 ? 1054 : 0; }), 1054);
  EXPECT_EQ(writes, 2);
}

// A reply message 0x124B with its severity.
Bytes replyMessage(unsigned severity) { return ll(0x124B, ll(0x1149, u2(severity))); }

// A continued DSS: its first part and the segments that carry the rest of `body`, cut at `cuts`.
Bytes continuedDss(unsigned format, unsigned id, const Bytes& body,
                   const std::vector<std::size_t>& cuts) {
  std::vector<Bytes> parts;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    parts.emplace_back(body.begin() + at, body.begin() + cut);
    at = cut;
  }
  parts.emplace_back(body.begin() + at, body.end());
  Bytes wire = cat({u2(0x8000 | (6 + parts[0].size())), Bytes{0xD0, static_cast<unsigned char>(format)},
                    u2(id), parts[0]});
  for (std::size_t i = 1; i < parts.size(); ++i)
    wire = cat({wire, u2((i + 1 < parts.size() ? 0x8000 : 0) | (2 + parts[i].size())), parts[i]});
  return wire;
}

// The severities of the chain's DSS, in order (-1 for a DSS without one).
std::vector<int> severities(DdmChain& chain) {
  std::vector<int> found;
  for (std::size_t i = 0; i < chain.childCount(); ++i) {
    auto* severity = ddmPayload<DsU2Item>(chain.childAt(i)->find(0x1149));
    found.push_back(severity ? severity->value() : -1);
  }
  return found;
}

TEST(DdmChainReading, ContinuedDssAndChainedDssBehindIt) {
  const Bytes body = cat({replyMessage(4), replyMessage(8)});
  const struct {
    const char* label;
    Bytes wire;
    std::vector<int> severities;
  } cases[] = {
      {"one DSS", dss(0x02, 1, replyMessage(0)), {0}},
      {"a continued DSS over two segments, a chained DSS behind it",
       cat({continuedDss(0x52, 1, body, {3, 15}), dss(0x02, 1, replyMessage(0))}),
       {4, 0}},
      {"three chained DSS", cat({dss(0x42, 1, replyMessage(4)), dss(0x43, 1, replyMessage(8)),
                                 dss(0x02, 2, replyMessage(0))}),
       {4, 8, 0}},
      {"a shorter continued DSS joined in the buffer of the longer one",
       continuedDss(0x02, 1, cat({replyMessage(12)}), {4}),
       {12}},
  };
  // One buffer joins the bodies of every chain, as a conversation's does.
  std::string joined;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Bytes of the next exchange follow; they stay unread.
    RecordStream stream(cat({c.wire, dss(0x02, 9, replyMessage(0))}));
    DdmChain reply(nullptr);
    bool intact = false;
    EXPECT_EQ(readDdmChain(reply, std::ref(stream), intact, joined), 0);
    EXPECT_TRUE(intact);
    EXPECT_EQ(severities(reply), c.severities);
    EXPECT_EQ(stream.left(), 16u);
    EXPECT_TRUE(joined.empty());
  }
}

TEST(DdmChainReading, AFailedReadIsReturnedAndTheChainIsNotIntact) {
  RecordStream stream(cat({dss(0x42, 1, replyMessage(0)), u2(0x8010)}));  // then nothing
  DdmChain reply(nullptr);
  bool intact = true;
  std::string joined;
  EXPECT_EQ(readDdmChain(reply, std::ref(stream), intact, joined), 1054);
  EXPECT_FALSE(intact);
}

struct Refuser {
  static inline int calls = 0;
  static int refuse(char*) {
    ++calls;
    return 0;
  }
};

// A host message reply of type 15 (given to the handler).
Bytes hostMessage(const std::string& id) {
  return ll(0xD201, cat({ll(0x1149, u2(30)), ll(0xD112, host500(id)), ll(0xD117, host500("15"))}));
}

TEST(DdmChainReading, ARefusedHostMessageSkipsTheRestOfItsChain) {
  const Bytes rest = cat({replyMessage(8), replyMessage(8), replyMessage(8)});
  const struct {
    const char* label;
    Bytes wire;
  } cases[] = {
      {"refused in a DSS, a continued DSS behind it",
       cat({dss(0x42, 1, hostMessage("CPF9801")), continuedDss(0x42, 1, rest, {4, 20}),
            dss(0x02, 1, hostMessage("CPF9802"))})},
      {"refused in a continued DSS",
       cat({continuedDss(0x42, 1, cat({replyMessage(8), hostMessage("CPF9801")}), {12}),
            dss(0x02, 1, rest)})},
      {"refused in the last DSS", dss(0x02, 1, hostMessage("CPF9801"))},
  };
  ErrorLog& log = *DdmGlobal::errorLog();
  log.setMsgHandler(&Refuser::refuse);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Refuser::calls = 0;
    RecordStream stream(cat({c.wire, dss(0x02, 9, replyMessage(0))}));
    DdmChain reply(nullptr);
    bool intact = false;
    std::string joined;
    EXPECT_THROW(readDdmChain(reply, std::ref(stream), intact, joined), WvccZr600HandlerException);
    EXPECT_TRUE(intact);
    EXPECT_EQ(Refuser::calls, 1);  // the skipped messages reach nobody
    EXPECT_EQ(stream.left(), 16u);
  }
  log.setMsgHandler(nullptr);
}

TEST(DdmChainReading, MalformedBytesAndOverlongChainsAreTheDecodeError) {
  // A chain of 513 chained DSS of 0x7FFF bytes, each one parameter, passes 16 MiB.
  const Bytes full = dss(0x42, 1, ll(0x115E, Bytes(0x7FFF - 10, 0x40)));
  Bytes overlong;
  for (int i = 0; i < 513; ++i) overlong.insert(overlong.end(), full.begin(), full.end());
  const struct {
    const char* label;
    Bytes wire;
  } cases[] = {
      {"a DSS length below its header", cat({dss(0x42, 1, replyMessage(0)), Bytes{0x00, 0x05,
                                                                                0xD0, 0x02, 0, 1}})},
      {"a segment for a chain of 16 MiB and more", overlong},
      {"a parameter beyond its DSS", dss(0x02, 1, Bytes{0x00, 0x20, 0x11, 0x49, 0, 0})},
  };
  for (const auto& c : cases) {
    RecordStream stream(c.wire);
    DdmChain reply(nullptr);
    bool intact = true;
    std::string joined;
    expectDecodeError([&] { readDdmChain(reply, std::ref(stream), intact, joined); }, c.label);
    EXPECT_FALSE(intact) << c.label;
  }
}

}  // namespace
