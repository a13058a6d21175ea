// The record requests of DdmChain as golden bytes, and the record-reply accessors on replies
// decoded from literal bytes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/ddm/tests/ddm_bytes.h"

namespace {

using namespace ddm_test;

const DdmLlCpItem kName(0x1136, std::make_unique<DdmCharString>(std::string("QRX7")));
const unsigned char kOptions[4] = {0x01, 0x02, 0x03, 0x04};
const unsigned char kControl[3] = {0xC1, 0x00, 0xC2};  // a zero byte is data

// A request DSS of one command; the correlation id is filled in from the chain.
Bytes request(unsigned format, unsigned command, const Bytes& parameters) {
  return dss(format, 0, ll(command, parameters));
}

const Bytes kNameBytes = ll(0x1136, bytes("QRX7"));
const Bytes kOptionBytes = ll(0xD119, Bytes(kOptions, kOptions + 4));
const Bytes kControlBytes = ll(0xD105, Bytes(kControl, kControl + 3));

TEST(DdmRecordRequests, ComposeGoldenBytes) {
  const struct {
    const char* label;
    std::function<void(DdmChain&)> build;
    Bytes wire;
  } cases[] = {
      {"open", [](DdmChain& c) { c.addOpenFile(kName, kControl, 3); },
       request(0x01, 0xD011, cat({kNameBytes, ll(0xD11F, Bytes(kControl, kControl + 3))}))},
      {"get", [](DdmChain& c) { c.addGet(kName, kOptions, kControl, 3); },
       request(0x01, 0xD00C, cat({kNameBytes, kOptionBytes, kControlBytes}))},
      {"get by record number",
       [](DdmChain& c) { c.addGetByRecordNumber(kName, kOptions, kControl, 3); },
       request(0x01, 0xD00D, cat({kNameBytes, kOptionBytes, kControlBytes}))},
      {"get by key without control bytes",
       [](DdmChain& c) { c.addGetByKey(kName, kOptions, nullptr, 0); },
       request(0x01, 0xD00E, cat({kNameBytes, kOptionBytes, ll(0xD105, {})}))},
      {"put direct", [](DdmChain& c) { c.addPutDirect(kName, kOptions, kControl, 3); },
       request(0x01, 0xD01C, cat({kNameBytes, kOptionBytes, kControlBytes}))},
      {"put", [](DdmChain& c) { c.addPut(kName, kControl, 3); },
       request(0x01, 0xD012, cat({kNameBytes, kControlBytes}))},
      {"update", [](DdmChain& c) { c.addUpdate(kName, kOptions); },
       request(0x01, 0xD019, cat({kNameBytes, kOptionBytes}))},
      {"release", [](DdmChain& c) { c.addRelease(kName, kOptions); },
       request(0x01, 0xD016, cat({kNameBytes, kOptionBytes}))},
      {"force end of data", [](DdmChain& c) { c.addForceEndOfData(kName, kOptions); },
       request(0x01, 0xD00B, cat({kNameBytes, kOptionBytes}))},
      {"delete", [](DdmChain& c) { c.addDeleteRecord(kName); }, request(0x01, 0xD007, kNameBytes)},
      {"close", [](DdmChain& c) { c.addCloseFile(kName, 5); },
       request(0x01, 0xD004, cat({kNameBytes, ll(0xD121, {0x05})}))},
      // The object carries the request's correlation id: the request says so (0x10), chained.
      {"put with its records",
       [](DdmChain& c) {
         c.addPut(kName, nullptr, 0);
         c.addRecordObject(kControl, 3);
       },
       cat({request(0x51, 0xD012, cat({kNameBytes, ll(0xD105, {})})),
            dss(0x03, 0, ll(0xD405, Bytes(kControl, kControl + 3)))})},
      {"an empty object",
       [](DdmChain& c) {
         c.addForceEndOfData(kName, kOptions);
         c.addRecordObject(nullptr, 0);
       },
       cat({request(0x51, 0xD00B, cat({kNameBytes, kOptionBytes})), dss(0x03, 0, ll(0xD405, {}))})},
  };
  for (const auto& c : cases) {
    DdmChain chain(nullptr);
    c.build(chain);
    Bytes wire = c.wire;
    // Every DSS of a case carries the one request's correlation id.
    const U2 id = dynamic_cast<DdmReplyDss&>(*chain.firstChild()).correlationId();
    for (std::size_t at = 0; at < wire.size(); at += (wire[at] << 8 | wire[at + 1])) {
      wire[at + 4] = static_cast<unsigned char>(id >> 8);
      wire[at + 5] = static_cast<unsigned char>(id);
    }
    EXPECT_EQ(composed(chain), wire) << c.label;
  }
}

TEST(DdmRecordRequests, RepliesGiveRecordsAndFeedbackInPlace) {
  Bytes open(94);
  for (std::size_t k = 0; k < open.size(); ++k) open[k] = static_cast<unsigned char>(k);
  DdmChain reply = replyChain(
      {dss(0x52, 1, ll(0x124B, ll(0x1149, u2(0)))),
       dss(0x53, 1,
           cat({ll(0xD405, bytes("records")), ll(0xD402, cat({Bytes(25, 7), bytes("key")}))})),
       dss(0x03, 1, ll(0xD404, cat({open, Bytes{0xEE}})))});
  ASSERT_TRUE(reply.hasRecords());
  const DsBytes records = reply.records();
  EXPECT_EQ(Bytes(records.begin(), records.end()), bytes("records"));
  ASSERT_TRUE(reply.hasIoFeedback());
  EXPECT_EQ(reply.ioFeedback()->fixedPart()[24], 7);
  EXPECT_EQ(reply.ioFeedback()->variablePart(), "key");
  ASSERT_TRUE(reply.hasOpenFeedback());
  EXPECT_EQ(reply.openFeedback()->bytes()[93], 93);
  // Reading them takes nothing out.
  EXPECT_TRUE(reply.hasRecords() && reply.hasIoFeedback() && reply.hasOpenFeedback());

  DdmChain empty = replyChain({dss(0x02, 1, ll(0x124B, ll(0x1149, u2(0))))});
  EXPECT_FALSE(empty.hasRecords());
  EXPECT_TRUE(empty.records().empty());
  EXPECT_FALSE(empty.hasIoFeedback());
  EXPECT_FALSE(empty.hasOpenFeedback());
}

}  // namespace
