#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "runtime/datastream/ddm/ddm_error_code_parameter.h"
#include "runtime/datastream/ddm/ddm_feedback_items.h"
#include "runtime/datastream/ddm/ddm_reply.h"
#include "runtime/datastream/ddm/ddm_value_items.h"
#include "runtime/datastream/ddm/ddm_y58msgrm.h"
#include "runtime/datastream/ddm/tests/ddm_bytes.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace ddm_test;
using wvcc::testing::errorLogCount;

std::unique_ptr<DsItem> created(U2 codePoint) {
  DdmReplyDss anyObject;
  const Bytes header = ll(codePoint, {});
  return anyObject.createSubDsItem(span(header), 0);
}

std::type_index typeOf(const DsItem* item) {
  return item ? std::type_index(typeid(*item)) : std::type_index(typeid(void));
}

// The value of a scalar payload (false is 0), or none for other payloads.
std::optional<unsigned> scalarValue(const DsSimpleItem* payload) {
  if (auto* u1 = dynamic_cast<const DsU1Item*>(payload)) return u1->value();
  if (auto* u2 = dynamic_cast<const DsU2Item*>(payload)) return u2->value();
  if (auto* u4 = dynamic_cast<const DsU4Item*>(payload)) return u4->value();
  if (auto* flag = dynamic_cast<const DdmBoolean*>(payload)) return flag->value() ? 1 : 0;
  return std::nullopt;
}

TEST(DdmObjectFactory, EachCodePointBecomesItsClassWithItsDefault) {
  using T = std::type_index;
  const T param(typeid(DdmLlCpItem));
  const T none(typeid(void));
  const struct {
    U2 codePoint;
    T item;
    T payload;
    const char* text;  // the default of a character payload
  } rows[] = {
      {0x110B, param, typeid(DdmU4Item), nullptr},
      {0x110E, param, typeid(DdmCharString), ""},
      {0x111A, param, typeid(DdmU4Item), nullptr},
      {0x111D, param, typeid(DdmU4Item), nullptr},
      {0x1136, param, typeid(DdmCharString), ""},
      {0x113F, typeid(DdmErrorCodeParameter), typeid(DsU1Item), nullptr},
      {0x1147, param, typeid(DdmCharString), "QZR"},
      {0x1149, param, typeid(DsU2Item), nullptr},
      {0x114A, typeid(DdmErrorCodeParameter), typeid(DsU1Item), nullptr},
      {0x114E, param, typeid(DsU2Item), nullptr},
      {0x1153, param, typeid(DdmCharString), ""},
      {0x115A, param, typeid(DdmCharString), ""},
      {0x115B, param, typeid(DdmBoolean), nullptr},
      {0x115C, param, typeid(DdmBoolean), nullptr},
      {0x115D, param, none, nullptr},
      {0x115E, param, typeid(DdmCharString), ""},
      {0x116D, param, typeid(DdmCharString), ""},
      {0x11A2, param, typeid(DsU2Item), nullptr},
      {0x11A4, param, typeid(DsU1Item), nullptr},
      {0x1219, typeid(DdmReplyObject), none, nullptr},
      {0x1404, typeid(DdmCompoundParameter), none, nullptr},
      {0x1424, typeid(DdmReplyObject), none, nullptr},
      {0x1430, typeid(DdmReplyObject), none, nullptr},
      {0x1443, typeid(DdmReplyObject), none, nullptr},
      {0x144A, param, typeid(DdmCharString), ""},
      {0x14AC, typeid(DdmReplyObject), none, nullptr},
      {0x2115, param, typeid(DsU1Item), nullptr},
      {0xD10E, param, typeid(DdmCharString), ""},
      {0xD111, param, typeid(DdmCharString), ""},
      {0xD112, param, typeid(DdmCharString), ""},
      {0xD116, param, typeid(DdmLengthPrefixedString), ""},
      {0xD117, param, typeid(DdmCharString), ""},
      {0xD401, param, typeid(DdmCharString), ""},
      {0xD402, param, typeid(DdmIoFeedbackItem), nullptr},
      {0xD404, param, typeid(DdmOpenFeedbackItem), nullptr},
      {0xD405, param, typeid(DdmCharString), ""},
  };
  for (const auto& row : rows) {
    const auto item = created(row.codePoint);
    ASSERT_NE(item, nullptr) << std::hex << row.codePoint;
    EXPECT_EQ(typeOf(item.get()), row.item) << std::hex << row.codePoint;
    EXPECT_EQ(item->codePoint(), row.codePoint);
    auto* parameter = dynamic_cast<DdmLlCpItem*>(item.get());
    EXPECT_EQ(parameter ? typeOf(parameter->payload()) : none, row.payload)
        << std::hex << row.codePoint;
    if (!parameter || !parameter->payload()) continue;
    if (row.text) {
      EXPECT_EQ(ddmPayload<DdmCharString>(item.get())->text(), row.text)
          << std::hex << row.codePoint;
    } else if (scalarValue(parameter->payload())) {
      EXPECT_EQ(*scalarValue(parameter->payload()), 0u) << std::hex << row.codePoint;
    }
  }
}

// Decodes a reply DSS holding `item` and a 0x115E "next" behind it, checks that decoding went on
// behind the item, and returns the DSS.
DdmReplyDss decodedWithNext(const Bytes& item, const std::string& label) {
  const Bytes next = ll(0x115E, bytes("next"));
  U4 end = 0;
  DdmReplyDss received = decodeDss(dss(2, 1, cat({item, next})), &end);
  EXPECT_EQ(end, 6 + item.size() + next.size()) << label;
  EXPECT_EQ(received.childCount(), 2u) << label;
  auto* last = ddmPayload<DdmCharString>(received.lastChild());
  EXPECT_EQ(last ? last->text() : "<none>", "next") << label;
  return received;
}

TEST(DdmObjectFactory, ReceivedValuesDecodeWithinTheirParameter) {
  const Bytes thirty = cat({Bytes(25, 0x11), Bytes{1, 2, 3, 4, 5}});
  const std::vector<std::tuple<const char*, Bytes, std::function<void(DsItem*)>>> cases = {
      {"boolean 0xF0 is false",
       {0x00, 0x05, 0x11, 0x5B, 0xF0},
       [](DsItem* item) { EXPECT_FALSE(ddmPayload<DdmBoolean>(item)->value()); }},
      {"boolean 0x01 is true",
       {0x00, 0x05, 0x11, 0x5B, 0x01},
       [](DsItem* item) { EXPECT_TRUE(ddmPayload<DdmBoolean>(item)->value()); }},
      {"boolean 0x00 is true",
       {0x00, 0x05, 0x11, 0x5C, 0x00},
       [](DsItem* item) { EXPECT_TRUE(ddmPayload<DdmBoolean>(item)->value()); }},
      {"a 9-byte character item holds 5 bytes, zero bytes included",
       {0x00, 0x09, 0x11, 0x5E, 'a', 0, 'b', 0, 'c'},
       [](DsItem* item) {
         EXPECT_EQ(ddmPayload<DdmCharString>(item)->text(), std::string("a\0b\0c", 5));
       }},
      {"the received server class replaces the default",
       {0x00, 0x07, 0x11, 0x47, 'A', 'S', '4'},
       [](DsItem* item) { EXPECT_EQ(ddmPayload<DdmCharString>(item)->text(), "AS4"); }},
      {"a U4 parameter",
       {0x00, 0x08, 0x11, 0x0B, 0x01, 0x02, 0x03, 0x04},
       [](DsItem* item) { EXPECT_EQ(ddmPayload<DdmU4Item>(item)->value(), 0x01020304u); }},
      {"message data with prefix 3",
       {0x00, 0x09, 0xD1, 0x16, 0x00, 0x03, 'x', 'y', 'z'},
       [](DsItem* item) {
         auto* data = ddmPayload<DdmLengthPrefixedString>(item);
         EXPECT_EQ(data->text(), "xyz");
         EXPECT_EQ(data->getLength(), 3u);
       }},
      {"message data shorter than its parameter",
       {0x00, 0x0A, 0xD1, 0x16, 0x00, 0x02, 'x', 'y', 'q', 'q'},
       [](DsItem* item) { EXPECT_EQ(ddmPayload<DdmLengthPrefixedString>(item)->text(), "xy"); }},
      {"a header-only parameter with value bytes",
       {0x00, 0x06, 0x11, 0x5D, 0xAA, 0xBB},
       [](DsItem* item) { EXPECT_EQ(item->getLength(), 4u); }},
      {"I/O feedback beyond its fixed part", cat({u2(34), u2(0xD402), thirty}),
       [](DsItem* item) {
         auto* feedback = ddmPayload<DdmIoFeedbackItem>(item);
         EXPECT_EQ(feedback->fixedPart()[24], 0x11);
         EXPECT_EQ(feedback->variablePart(), std::string("\1\2\3\4\5"));
         EXPECT_EQ(feedback->getLength(), 30u);
       }},
      {"short I/O feedback",
       {0x00, 0x06, 0xD4, 0x02, 0x07, 0x08},
       [](DsItem* item) {
         auto* feedback = ddmPayload<DdmIoFeedbackItem>(item);
         EXPECT_EQ(feedback->fixedPart()[1], 0x08);
         EXPECT_EQ(feedback->fixedPart()[2], 0x00);
         EXPECT_EQ(feedback->variablePart(), "");
         EXPECT_EQ(feedback->getLength(), 2u);
       }},
      {"open feedback beyond 94 bytes", cat({u2(104), u2(0xD404), Bytes(94, 0x22), Bytes(6, 0x33)}),
       [](DsItem* item) {
         auto* feedback = ddmPayload<DdmOpenFeedbackItem>(item);
         EXPECT_EQ(feedback->bytes()[93], 0x22);
         EXPECT_EQ(feedback->getLength(), 94u);
       }},
      {"short open feedback",
       {0x00, 0x06, 0xD4, 0x04, 0x44, 0x55},
       [](DsItem* item) {
         auto* feedback = ddmPayload<DdmOpenFeedbackItem>(item);
         EXPECT_EQ(feedback->bytes()[1], 0x55);
         EXPECT_EQ(feedback->bytes()[2], 0x00);
       }},
  };
  for (const auto& [label, item, check] : cases) {
    DdmReplyDss received = decodedWithNext(item, label);
    SCOPED_TRACE(label);
    ASSERT_NE(received.firstChild(), nullptr);
    check(received.firstChild());
  }
}

TEST(DdmObjectFactory, UnknownCodePointsAndErrorCodesAreLoggedAndDecodingGoesOn) {
  const struct {
    Bytes item;
    U2 codePoint;       // of the item the factory made
    std::string value;  // its value bytes
    std::string logged;
  } cases[] = {
      {{0x00, 0x07, 0x99, 0x99, 'a', 'b', 'c'}, 0xFFFF, "abc", wvcc::messageText(132, "9999")},
      {{0x00, 0x04, 0x00, 0x0A}, 0xFFFF, "", wvcc::messageText(132, "000A")},
      {{0x00, 0x05, 0x11, 0x4A, 0x0A}, 0x114A, "\x0A", wvcc::messageText(130, "0A")},
      {{0x00, 0x05, 0x11, 0x3F, 0xFF}, 0x113F, "\xFF", wvcc::messageText(131, "FF")},
  };
  for (const auto& c : cases) {
    const int before = errorLogCount(c.logged);
    DdmReplyDss received = decodedWithNext(c.item, c.logged);
    EXPECT_EQ(errorLogCount(c.logged), before + 1) << c.logged;
    DsItem* item = received.firstChild();
    EXPECT_EQ(item->codePoint(), c.codePoint);
    const Bytes wire = composed(*dynamic_cast<DdmLlCpItem&>(*item).payload());
    EXPECT_EQ(std::string(wire.begin(), wire.end()), c.value);
  }
}

TEST(DdmObjectFactory, ValuesBeyondTheirParameterAreTheDecodeError) {
  const struct {
    const char* label;
    Bytes item;
  } cases[] = {
      {"message data prefix beyond its parameter", {0x00, 0x08, 0xD1, 0x16, 0x00, 0x05, 'x', 'y'}},
      {"message data without room for its prefix", {0x00, 0x05, 0xD1, 0x16, 0x00}},
      {"boolean without its byte", {0x00, 0x04, 0x11, 0x5B}},
      {"U4 in 3 bytes", {0x00, 0x07, 0x11, 0x0B, 1, 2, 3}},
      {"reply message LL beyond the DSS", {0x00, 0x0C, 0x12, 0x4B, 0x00, 0x06, 0x11, 0x49, 0, 8}},
      {"reply message with a child beyond it",
       {0x00, 0x08, 0x12, 0x4B, 0x00, 0x06, 0x11, 0x49, 0x00, 0x08}},
      {"reply object LL below 4", {0x00, 0x02, 0x14, 0x43}},
  };
  for (const auto& c : cases) expectDecodeError([&] { decodeDss(dss(2, 1, c.item)); }, c.label);
}

TEST(DdmReplyMessages, EachCodePointHasItsDescription) {
  const U2 all[] = {0x1205, 0x1206, 0x1208, 0x1209, 0x120B, 0x120C, 0x120D, 0x120E, 0x120F,
                    0x1211, 0x1212, 0x1215, 0x121C, 0x121E, 0x1220, 0x1230, 0x1231, 0x1232,
                    0x1233, 0x123A, 0x123B, 0x123C, 0x1240, 0x1242, 0x1243, 0x1244, 0x1245,
                    0x1249, 0x124A, 0x124B, 0x124C, 0x124D, 0x124E, 0x1250, 0x1251, 0x1252,
                    0x1253, 0x1254, 0x1256, 0x1257, 0x1259, 0x125A, 0x125B, 0x125C, 0x125E,
                    0x125F, 0x1260, 0x1266, 0x126C, 0x126F, 0x220C, 0xD201};
  std::set<std::string> descriptions;
  for (U2 codePoint : all) {
    auto* message = dynamic_cast<DdmReplyMessage*>(created(codePoint).release());
    ASSERT_NE(message, nullptr) << std::hex << codePoint;
    EXPECT_EQ(message->codePoint(), codePoint);
    descriptions.insert(message->description());
    delete message;
  }
  EXPECT_EQ(descriptions.size(), std::size(all));  // one text of its own each

  const struct {
    U2 codePoint;
    const char* description;
  } samples[] = {
      {0x1205, "Cursor Not Selecting a Record Position"},
      {0x120B, "End of file detected"},
      {0x124B, "Command Processing Completed"},
      {0x125C, "Not Authorzed to Open Intent for Named"},
      {0x1266, "Access Intent Not Valid for Access Method"},
      {0x126F, "Record Not Available"},
      {0x220C, "End of unit of work"},
      {0xD201, "Yarrow/58 specific message"},
  };
  for (const auto& sample : samples)
    EXPECT_EQ(dynamic_cast<DdmReplyMessage&>(*created(sample.codePoint)).description(),
              sample.description);
}

TEST(DdmReplyMessages, DecodeTheirParametersAndCopyAsReplyMessages) {
  const Bytes wire = {0x00, 0x0A, 0x12, 0x4B, 0x00, 0x06, 0x11, 0x49, 0x00, 0x04};
  DdmReplyDss received = decodedWithNext(wire, "reply message");
  auto* message = dynamic_cast<DdmReplyMessage*>(received.firstChild());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->codePoint(), 0x124B);
  EXPECT_EQ(message->description(), "Command Processing Completed");
  ASSERT_EQ(message->childCount(), 1u);
  EXPECT_EQ(ddmPayload<DsU2Item>(message->find(0x1149))->value(), 4);

  DdmY58msgrm hostMessage;
  hostMessage.addChild(std::make_unique<DdmLlCpItem>(0x1149, std::make_unique<DsU2Item>(8)));
  std::unique_ptr<DsItem> copy(hostMessage.clone());
  EXPECT_EQ(typeOf(copy.get()), std::type_index(typeid(DdmReplyMessage)));
  EXPECT_EQ(dynamic_cast<DdmReplyMessage&>(*copy).description(), "Yarrow/58 specific message");
  EXPECT_NE(copy->find(0x1149), hostMessage.find(0x1149));

  const Bytes object = cat({u2(4 + 8 + 8),
                            u2(0x1443),
                            ll(0x115A, bytes("V1R1")),
                            {0x00, 0x08, 0x14, 0x04, 0x14, 0x40, 0x00, 0x05}});
  DdmReplyDss withObject = decodedWithNext(object, "reply object");
  auto* reply = dynamic_cast<DdmReplyObject*>(withObject.firstChild());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(dynamic_cast<DdmCompoundParameter&>(*reply->find(0x1404)).values(),
            (std::vector<U2>{0x1440, 5}));
  std::unique_ptr<DsItem> objectCopy(reply->clone());
  EXPECT_EQ(typeOf(objectCopy.get()), std::type_index(typeid(DdmReplyObject)));
  EXPECT_NE(objectCopy->find(0x115A), nullptr);
}

TEST(DdmCharString, TranslateKeepsTheConvertedLength) {
  DdmCharString text(std::string("caf\xC3\xA9"));  // UTF-8 (CCSID 1208)
  text.translate(1208);
  EXPECT_EQ(text.text(), "caf\xE9");  // one byte per character in the workstation code page
  EXPECT_EQ(text.getLength(), 4u);
  EXPECT_EQ(composed(text), bytes("caf\xE9"));
}

}  // namespace
