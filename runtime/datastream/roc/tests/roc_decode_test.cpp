#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/datastream/roc/roc_envelope.h"
#include "runtime/datastream/roc/roc_message.h"
#include "runtime/datastream/roc/roc_value_items.h"
#include "runtime/datastream/roc/tests/roc_reply_fixtures.h"
#include "runtime/host/frame/wvcc_exceptions.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace roc_test;

RocEnvelope decode(const Bytes& wire, U4* end = nullptr) {
  RocEnvelope envelope;
  U4 pos = 0;
  envelope.decompose(wire, pos);
  if (end) *end = pos;
  return envelope;
}

template <class Item>
Item* findIn(RocEnvelope& envelope, U2 codePoint) {
  return dynamic_cast<Item*>(envelope.find(codePoint));
}

TEST(RocReplyDecoding, AttributeReplyFromGoldenBytes) {
  const Bytes wire{0x00, 0x18, 0x00, 0x01,                          // envelope
                   0x00, 0x14, 0x00, 0x03, 0x00, 0x07,              // outer reply
                   0x00, 0x0E, 0x00, 0x05, 0x00, 0x07,              // inner reply
                   0x40, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11,  // attribute: CCSID 273
                   0xEE};                                           // not part of the reply
  U4 end = 0;
  RocEnvelope envelope = decode(wire, &end);
  EXPECT_EQ(end, 24u);
  EXPECT_EQ(envelope.totalLength(), 24u);
  auto* outer = findIn<RocOuterReply>(envelope, 3);
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->correlationId(), 7);
  ASSERT_NE(outer->find(5), nullptr);
  auto* attribute = findIn<RocAttributeItem>(envelope, 0x400B);
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(attribute->value(), 273u);
  EXPECT_EQ(envelope.find(0x4001), nullptr);
}

TEST(RocReplyDecoding, HostMessagesBelowTheReturnCode) {
  const Bytes wire = reply(
      returnCodeItem(0x12, {messageList({messageRecord("CPF2105", "15", 40, "Object not found."),
                                         messageRecord("CPF0001", "02", 0, "")})}));
  U4 end = 0;
  RocEnvelope envelope = decode(wire, &end);
  EXPECT_EQ(end, wire.size());
  auto* rc = findIn<RocReturnCodeItem>(envelope, 0x4001);
  ASSERT_NE(rc, nullptr);
  EXPECT_EQ(rc->returnCode(), 0x12u);
  auto* list = dynamic_cast<RocMessageListItem*>(rc->find(0x400A));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  ASSERT_EQ(list->childCount(), 2u);
  auto* first = dynamic_cast<RocMessage*>(list->firstChild());
  auto* second = dynamic_cast<RocMessage*>(list->nextChild());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id(), ebcdic("CPF2105"));
  EXPECT_EQ(first->type(), ebcdic("15"));
  EXPECT_EQ(first->severity(), 40);
  EXPECT_EQ(first->data(), std::string("\x01\x02\x03"));
  EXPECT_EQ(first->text(), ebcdic("Object not found."));
  EXPECT_EQ(first->getLength(), 35u + 3 + 17);
  EXPECT_EQ(second->id(), ebcdic("CPF0001"));
  EXPECT_EQ(second->text(), "");
  // A message is not itself found by the list's code point.
  EXPECT_EQ(first->find(0x400A), nullptr);
}

TEST(RocReplyDecoding, ValueItems) {
  struct Case {
    Bytes item;
    unsigned codePoint;
    U4 value;  // data length for data items
  };
  const Case cases[] = {
      {cat({u2(0x4008), u2(0)}), 0x4008, 0},
      {cat({u2(0x4008), u2(3), Bytes{9, 8, 7}}), 0x4008, 3},
      {cat({u2(0x4005), u2(1), Bytes{5}}), 0x4005, 1},
      {cat({u2(0x4002), u2(2), bytes(ebcdic("OK"))}), 0x4002, 2},
      {cat({u2(0x4003), u2(1), Bytes{0xAB}}), 0x4003, 0xAB},
      {cat({u2(0x4003), u2(2), u2(0xABCD)}), 0x4003, 0xABCD},
      {cat({u2(0x4003), u2(4), u4(0x01020304)}), 0x4003, 0x01020304},
      {cat({u2(0x4003), u2(3), Bytes{1, 2, 3}}), 0x4003, 0},  // unknown width: skipped
      {cat({u2(0x4000), u2(0x0102)}), 0x4000, 0x0102},
  };
  for (const Case& c : cases) {
    const Bytes wire = reply(c.item);
    U4 end = 0;
    RocEnvelope envelope = decode(wire, &end);
    EXPECT_EQ(end, wire.size()) << std::hex << c.codePoint;
    DsItem* item = envelope.find(static_cast<U2>(c.codePoint));
    ASSERT_NE(item, nullptr) << std::hex << c.codePoint;
    EXPECT_EQ(item->getLength(), c.item.size()) << std::hex << c.codePoint;
    if (auto* data = dynamic_cast<RocDataItem*>(item)) {
      EXPECT_EQ(data->valueLength(), c.value);
      const std::string expected(c.item.begin() + 4, c.item.end());
      EXPECT_EQ(data->value() ? data->value()->bytes() : std::string(), expected);
    } else if (auto* integer = dynamic_cast<RocIntegerItem*>(item)) {
      EXPECT_EQ(integer->value(), c.value);
    } else {
      EXPECT_EQ(dynamic_cast<RocStatusItem&>(*item).value(), c.value);
    }
  }
}

TEST(RocReplyDecoding, UnknownCodePointLogs178AndThrows) {
  const Bytes wire = reply(cat({u2(0x4004), u2(0)}));
  try {
    decode(wire);
    FAIL() << "decoded";
  } catch (const RocUnKnownCP& e) {
    EXPECT_STREQ(e.name(), "RocUnKnownCP");
    EXPECT_EQ(e.errorId(), 0u);
    ASSERT_EQ(e.locations().size(), 1u);
    EXPECT_EQ(e.locations()[0].fileName, "RCCOMPDS");
    EXPECT_EQ(e.locations()[0].functionName,
              "RocCompoundDsItem::createSubDsItem(const unsigned char*const,U4)");
    EXPECT_EQ(e.locations()[0].lineNumber, 233u);
    EXPECT_NE(e.text().find("0x4004"), std::string::npos) << e.text();
    EXPECT_EQ(wvcc::testing::errorLogCount(e.text()), 1);
  }
}

TEST(RocReplyDecoding, ShortOrInconsistentRepliesAreTheDecodeError) {
  const Bytes good =
      reply(returnCodeItem(5, {messageList({messageRecord("CPF2105", "15", 40, "Not found.")})}));
  std::vector<std::pair<Bytes, std::string>> cases;
  for (std::size_t n = 0; n < good.size(); ++n)
    cases.emplace_back(Bytes(good.begin(), good.begin() + static_cast<long>(n)),
                       "cut to " + std::to_string(n));
  const Bytes message = messageRecord("CPF2105", "15", 40, "Not found.");
  Bytes longText = message;
  longText[longText.size() - 12] = 0x40;  // text length high byte: far beyond the record
  cases.emplace_back(reply(returnCodeItem(5, {messageList({longText})})), "text length");
  Bytes longData = message;
  longData[32] = 0xFF;  // data length
  cases.emplace_back(reply(returnCodeItem(5, {messageList({longData})})), "data length");
  cases.emplace_back(reply(returnCodeItem(5, {cat({u2(0x400A), u2(2), message})})),
                     "message count beyond the records");
  cases.emplace_back(reply(cat({u2(0x4001), u4(5), u2(3), messageList({message})})),
                     "return-code child count beyond the items");
  cases.emplace_back(Bytes{0x00, 0x03, 0x00, 0x01}, "envelope length below its header");
  cases.emplace_back(envelope(cat({u2(5), u2(3), u2(7)})), "outer length below its header");
  cases.emplace_back(envelope(cat({u2(40), u2(3), u2(7), headerItem(5, cat({u2(0x4000), u2(1)}))})),
                     "outer length beyond the envelope");
  cases.emplace_back(reply(cat({u2(0x4008), u2(9), Bytes{1, 2}})), "data length beyond the item");
  cases.emplace_back(reply(cat({u2(0x4009), u2(3), Bytes{0, 1, 2}})), "odd parameter list");
  cases.emplace_back(reply(cat({u2(0x4003), u2(200), Bytes{1}})), "integer width beyond the item");
  cases.emplace_back(envelope(headerItem(3, headerItem(2, {}))), "request header in a reply");
  cases.emplace_back(envelope(headerItem(3, headerItem(5, {}))), "inner reply without its item");
  for (const auto& [wire, label] : cases) {
    try {
      decode(wire);
      ADD_FAILURE() << label << ": decoded";
    } catch (const WvccCommException& e) {
      EXPECT_EQ(e.errorId(), 5u) << label;
    }
  }
}

TEST(RocReplyDecoding, ReceivedParameterListReadsItsWords) {
  const Bytes wire = reply(cat({u2(0x4009), u2(4), u2(0x0102), u2(0x0304)}));
  RocEnvelope envelope = decode(wire);
  DsItem* inner = envelope.find(5);
  ASSERT_NE(inner, nullptr);
  auto* params =
      dynamic_cast<RocParameterListItem*>(dynamic_cast<RocInnerReply&>(*inner).firstChild());
  ASSERT_NE(params, nullptr);
  ASSERT_EQ(params->childCount(), 2u);
  EXPECT_EQ(dynamic_cast<DsU2Item&>(*params->lastChild()).value(), 0x0304);
  EXPECT_EQ(params->getLength(), 8u);
}

}  // namespace
