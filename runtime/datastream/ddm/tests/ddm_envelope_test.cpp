#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/i_exception.h"
#include "runtime/datastream/ddm/ddm_byte_string.h"
#include "runtime/datastream/ddm/ddm_chain.h"
#include "runtime/datastream/ddm/ddm_ll_cp_item.h"
#include "runtime/datastream/wire_writer.h"
#include "runtime/datastream/ddm/tests/ddm_bytes.h"
#include "runtime/host/frame/message_text.h"
#include "runtime/testing/error_log_file.h"

namespace {

using namespace ddm_test;

// The counter as the process loaded it, before any test made a DSS.
const U2 kIdAtLoad = DdmDss::currentCorrelationId();

std::unique_ptr<DdmLlCpItem> byteParameter(U2 codePoint, const std::string& value) {
  return std::make_unique<DdmLlCpItem>(codePoint, std::make_unique<DdmByteString>(value));
}

std::unique_ptr<DdmLlCpItem> headerOnly(U2 codePoint) {
  return std::make_unique<DdmLlCpItem>(codePoint, nullptr);
}

Bytes id(const DdmReplyDss& dss) { return u2(dss.correlationId()); }

struct Golden {
  std::unique_ptr<DsItem> item;
  Bytes wire;
};

TEST(DdmEnvelopes, ComposeGoldenBytes) {
  const std::string big(32764, 'x');
  const std::vector<std::pair<const char*, std::function<Golden()>>> cases = {
      {"LL/CP with an 11-byte payload",
       [] {
         return Golden{byteParameter(0x115E, "LMRG Client"),
                       cat({Bytes{0x00, 0x0F, 0x11, 0x5E}, bytes("LMRG Client")})};
       }},
      {"largest payload of the normal form",
       [&] {
         return Golden{byteParameter(0xD405, big.substr(1)),
                       cat({Bytes{0x7F, 0xFF, 0xD4, 0x05}, bytes(big.substr(1))})};
       }},
      {"smallest payload of the extended form",
       [&] {
         return Golden{byteParameter(0xD405, big),
                       cat({Bytes{0x80, 0x08, 0xD4, 0x05, 0x00, 0x00, 0x7F, 0xFC}, bytes(big)})};
       }},
      {"header-only parameter",
       [] {
         return Golden{headerOnly(0x115D), {0x00, 0x04, 0x11, 0x5D}};
       }},
      {"compound parameter",
       [] {
         auto list = std::make_unique<DdmCompoundParameter>(0x1404);
         list->addValue(0x1440);
         list->addValue(5);
         return Golden{std::move(list), {0x00, 0x08, 0x14, 0x04, 0x14, 0x40, 0x00, 0x05}};
       }},
      {"10-byte DSS",
       [] {
         auto dss = std::make_unique<DdmDss>(false);
         dss->addChild(headerOnly(0x115D));
         const Bytes wire =
             cat({Bytes{0x00, 0x0A, 0xD0, 0x01}, id(*dss), {0x00, 0x04, 0x11, 0x5D}});
         return Golden{std::move(dss), wire};
       }},
      {"two DSS appended to a chain",
       [] {
         auto chain = std::make_unique<DdmChain>(nullptr);
         auto first = std::make_unique<DdmDss>(false);
         auto second = std::make_unique<DdmDss>(false);
         EXPECT_EQ(second->correlationId(), (first->correlationId() + 1) % 32767);
         const Bytes wire = cat({Bytes{0x00, 0x06, 0xD0, 0x41}, id(*first),
                                 Bytes{0x00, 0x06, 0xD0, 0x01}, id(*second)});
         chain->appendDss(std::move(first));
         chain->appendDss(std::move(second));
         return Golden{std::move(chain), wire};
       }},
      {"a DSS that keeps the correlation id of the one before",
       [] {
         auto chain = std::make_unique<DdmChain>(nullptr);
         auto first = std::make_unique<DdmDss>(false);
         auto same = std::make_unique<DdmDss>(true);
         const Bytes wire = cat({Bytes{0x00, 0x06, 0xD0, 0x51}, id(*first),
                                 Bytes{0x00, 0x06, 0xD0, 0x01}, id(*first)});
         chain->appendDss(std::move(first));
         chain->appendDss(std::move(same));
         return Golden{std::move(chain), wire};
       }},
      {"DSS too long for its length field",
       [&] {
         auto dss = std::make_unique<DdmDss>(true);
         dss->addChild(byteParameter(0xD405, big));
         const Bytes wire =
             cat({Bytes{0xFF, 0xFF, 0xD0, 0x01}, id(*dss),
                  Bytes{0x80, 0x08, 0xD4, 0x05, 0x00, 0x00, 0x7F, 0xFC}, bytes(big)});
         return Golden{std::move(dss), wire};
       }},
      {"continued segment",
       [] {
         const Bytes data{1, 2, 3};
         auto segment = std::make_unique<DdmDssSegment>(span(data));
         segment->setContinued();
         return Golden{std::move(segment), {0x80, 0x05, 1, 2, 3}};
       }},
      {"last segment", [] {
         const Bytes data{9};
         return Golden{std::make_unique<DdmDssSegment>(span(data)), {0x00, 0x03, 9}};
       }}};
  for (const auto& [label, make] : cases) {
    const Golden golden = make();
    EXPECT_EQ(golden.item->getLength(), golden.wire.size()) << label;
    EXPECT_EQ(composed(*golden.item), golden.wire) << label;
  }
}

TEST(DdmEnvelopes, ParametersDecodeWithinTheirLength) {
  const struct {
    const char* label;
    std::function<std::unique_ptr<DdmLlCpItem>()> make;
    Bytes wire;
    U4 end;
    Bytes recomposed;
  } cases[] = {
      {"another code point in the data keeps the item's own",
       [] { return byteParameter(0x115E, ""); },
       {0x00, 0x07, 0x11, 0x6D, 'a', 0, 'c', 0xEE},
       7,
       {0x00, 0x07, 0x11, 0x5E, 'a', 0, 'c'}},
      {"a fixed-width payload skips the rest of a longer item",
       [] { return std::make_unique<DdmLlCpItem>(0x1149, std::make_unique<DsU2Item>()); },
       {0x00, 0x08, 0x11, 0x49, 0x00, 0x08, 0xFF, 0xFF, 0xEE},
       8,
       {0x00, 0x06, 0x11, 0x49, 0, 8}},
      {"a header-only item ends at its length",
       [] { return headerOnly(0x115D); },
       {0x00, 0x06, 0x11, 0x5D, 0xAA, 0xBB, 0xEE},
       6,
       {0x00, 0x04, 0x11, 0x5D}},
      {"extended form",
       [] { return byteParameter(0xD405, ""); },
       {0x80, 0x08, 0xD4, 0x05, 0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c', 0xEE},
       11,
       {0x00, 0x07, 0xD4, 0x05, 'a', 'b', 'c'}},
  };
  for (const auto& c : cases) {
    auto item = c.make();
    U4 pos = 0;
    item->decompose(span(c.wire), pos);
    EXPECT_EQ(pos, c.end) << c.label;
    EXPECT_EQ(composed(*item), c.recomposed) << c.label;
  }
}

TEST(DdmReplyDss, ContinuedDssIsCompletedByItsSegments) {
  const Bytes body = ll(0x115E, bytes("0123456789"));  // 14 bytes
  const Bytes first =
      cat({Bytes{0x80, 0x10, 0xD0, 0x02, 0x00, 0x07}, Bytes(body.begin(), body.begin() + 10)});
  const std::vector<std::vector<Bytes>> splits = {
      {{0x00, 0x06, body[10], body[11], body[12], body[13]}},
      {{0x80, 0x05, body[10], body[11], body[12]}, {0x00, 0x03, body[13]}}};
  for (const auto& segments : splits) {
    U4 end = 0;
    DdmReplyDss dss = decodeDss(cat({first, Bytes{0xEE}}), &end);
    EXPECT_EQ(end, 16u);
    EXPECT_TRUE(dss.isContinued());
    EXPECT_TRUE(dss.isReply());
    EXPECT_EQ(dss.correlationId(), 7);
    EXPECT_EQ(dss.totalLength(), 16u);
    EXPECT_EQ(dss.childCount(), 0u);
    for (std::size_t i = 0; i < segments.size(); ++i) {
      ASSERT_TRUE(dss.awaitsSegments());
      DdmDssSegment segment;
      U4 pos = 0;
      segment.decompose(span(segments[i]), pos);
      EXPECT_EQ(pos, segments[i].size());
      EXPECT_EQ(segment.isContinued(), i + 1 < segments.size());
      EXPECT_EQ(segment.data().size(), segments[i].size() - 2);
      dss.addSegment(segment);
    }
    EXPECT_FALSE(dss.awaitsSegments());
    ASSERT_EQ(dss.childCount(), 1u);
    auto* text = ddmPayload<DdmByteString>(dss.find(0x115E));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->bytes(), "0123456789");
    // A received continued DSS composes with the continuation bit.
    EXPECT_EQ(composed(dss), cat({Bytes{0x80, 0x14, 0xD0, 0x02, 0x00, 0x07}, body}));
  }
}

TEST(DdmReplyDss, MalformedBytesAreTheDecodeError) {
  const Bytes good = dss(2, 1, cat({ll(0x115E, bytes("abc")), ll(0x115D, {})}));
  auto decodeWire = [](const Bytes& wire) { return [wire] { decodeDss(wire); }; };
  auto decodeItem = [](std::function<std::unique_ptr<DsItem>()> make, const Bytes& wire) {
    return [make, wire] {
      U4 pos = 0;
      make()->decompose(span(wire), pos);
    };
  };
  auto u2Parameter = [] {
    return std::make_unique<DdmLlCpItem>(0x1149, std::make_unique<DsU2Item>());
  };
  auto list = [] { return std::make_unique<DdmCompoundParameter>(0x1404); };
  auto segment = [] { return std::make_unique<DdmDssSegment>(); };

  std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"DSS length below 6", decodeWire({0x00, 0x05, 0xD0, 0x02, 0x00, 0x01})},
      {"continued DSS length below 6", decodeWire({0x80, 0x04, 0xD0, 0x02, 0x00, 0x01})},
      {"DSS length beyond the bytes", decodeWire({0x00, 0x0B, 0xD0, 0x02, 0x00, 0x01, 0, 4, 0x11, 0x5D})},
      {"LL below 4", decodeWire(dss(2, 1, {0x00, 0x03, 0x11, 0x5E}))},
      {"LL beyond the DSS", decodeWire(dss(2, 1, {0x00, 0x08, 0x11, 0x5E, 1, 2}))},
      {"extended length beyond the bytes left",
       decodeWire(dss(2, 1, {0x80, 0x08, 0x11, 0x5E, 0, 0, 0, 3, 1, 2}))},
      {"extended length near 4 GiB", decodeWire(dss(2, 1, {0x80, 0x08, 0x11, 0x5E, 0xFF, 0xFF, 0xFF, 0xFF}))},
      {"a tail of 2 bytes", decodeWire(dss(2, 1, {0x00, 0x04, 0x11, 0x5D, 0x00, 0x04}))},
      {"a tail of 3 bytes", decodeWire(dss(2, 1, {0x00, 0x04, 0x11, 0x5D, 0x00, 0x04, 0x11}))},
      {"a fixed-width payload longer than its item",
       decodeItem(u2Parameter, {0x00, 0x05, 0x11, 0x49, 0x00, 0x01})},
      {"compound parameter with an odd value length",
       decodeItem(list, {0x00, 0x07, 0x14, 0x04, 0x14, 0x40, 0x00, 0xEE})},
      {"compound parameter LL below 4", decodeItem(list, {0x00, 0x02, 0x14, 0x04})},
      {"segment length below 2", decodeItem(segment, {0x00, 0x01, 0xEE})},
      {"continued segment length below 2", decodeItem(segment, {0x80, 0x00})},
      {"segment length beyond the bytes", decodeItem(segment, {0x00, 0x05, 1, 2})},
      {"segment for a DSS that awaits none",
       [&] {
         DdmReplyDss complete = decodeDss(good);
         complete.addSegment(DdmDssSegment());
       }},
  };
  for (std::size_t n = 0; n < good.size(); ++n)
    cases.emplace_back("DSS cut to " + std::to_string(n),
                       decodeWire(Bytes(good.begin(), good.begin() + static_cast<long>(n))));
  for (const auto& [label, decode] : cases) expectDecodeError(decode, label);
}

TEST(DdmReplyDss, BodyBeyond16MiBIsTheDecodeError) {
  DdmReplyDss dss = decodeDss({0x80, 0x06, 0xD0, 0x02, 0x00, 0x01});
  const Bytes data(DdmDssSegment::kMaxDataLength, 0x40);
  DdmDssSegment segment(span(data));
  segment.setContinued();
  std::size_t collected = 0;
  for (; collected + data.size() <= DdmReplyDss::kMaxBodyLength; collected += data.size())
    dss.addSegment(segment);
  expectDecodeError([&] { dss.addSegment(segment); }, "body beyond 16 MiB");
}

TEST(DdmDss, CorrelationIdsRunTo32766ThenStartAgainAt0) {
  EXPECT_EQ(kIdAtLoad, 0);
  // Bring the counter round to where it stood at load: the next DSS is the process's first.
  while (DdmDss::currentCorrelationId() != 0) DdmDss::nextCorrelationId();
  for (unsigned expected = 1; expected <= 32766; ++expected)
    ASSERT_EQ(DdmDss(false).correlationId(), expected);
  EXPECT_EQ(DdmDss(false).correlationId(), 0);
  EXPECT_EQ(DdmDss(false).correlationId(), 1);
  EXPECT_EQ(DdmDss(true).correlationId(), 1);
  EXPECT_EQ(DdmDss(true).format(), 0x01);
}

TEST(DdmDss, ThreadsBuildingRequestsAtOnceGetDistinctIds) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 8000;  // together fewer than one round of the counter
  std::vector<std::vector<U2>> ids(kThreads);
  std::vector<std::thread> threads;
  for (auto& mine : ids)
    threads.emplace_back([&mine] {
      for (int i = 0; i < kPerThread; ++i) mine.push_back(DdmDss(false).correlationId());
    });
  for (auto& thread : threads) thread.join();
  std::set<U2> distinct;
  for (const auto& mine : ids) distinct.insert(mine.begin(), mine.end());
  EXPECT_EQ(distinct.size(), std::size_t{kThreads} * kPerThread);
}

// A code-point object that writes and copies itself, as the commands do.
class TestObject : public DdmCodePointObject {
 public:
  using DdmCodePointObject::DdmCodePointObject;
  void write(WireWriter& out) const override { writeWithChildren(out, "test object"); }
  U4 getLength() const override { return lengthWithChildren(); }
  DsItem* clone() const override { return new TestObject(*this); }
};

// A chain holding a request DSS with an object (0x1443) that holds a parameter (0x115A) and a
// manager-level list (0x1404), and a parameter 0x115E beside the object.
std::unique_ptr<DdmChain> sampleChain(DdmChainConversation* conversation) {
  auto object = std::make_unique<TestObject>(0x1443);
  object->addChild(byteParameter(0x115A, "V05R04M00"));
  auto list = std::make_unique<DdmCompoundParameter>(0x1404);
  list->addValue(0x1440);
  list->addValue(5);
  object->addChild(std::move(list));
  auto dss = std::make_unique<DdmDss>(false);
  dss->addChild(std::move(object));
  dss->addChild(byteParameter(0x115E, "NAME"));
  auto chain = std::make_unique<DdmChain>(conversation);
  chain->appendDss(std::move(dss));
  return chain;
}

TEST(DdmObjects, FindTestsItselfFirstAndExtractTakesFromTheDirectParentOnly) {
  auto chain = sampleChain(nullptr);
  auto* dss = dynamic_cast<DdmReplyDss*>(chain->firstChild());
  ASSERT_NE(dss, nullptr);
  auto* object = dynamic_cast<DdmCodePointObject*>(chain->find(0x1443));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->find(0x1443), object);
  EXPECT_EQ(chain->find(0), nullptr);  // envelopes have no code point of their own

  std::unique_ptr<DsItem> level(chain->extract(0x115A));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(ddmPayload<DdmByteString>(level.get())->bytes(), "V05R04M00");
  EXPECT_EQ(chain->find(0x115A), nullptr);
  EXPECT_EQ(chain->find(0x1443), object);  // the intermediate object stays
  EXPECT_EQ(object->childCount(), 1u);
  EXPECT_EQ(dss->childCount(), 2u);

  std::unique_ptr<DsItem> list(chain->extract(0x1404));
  ASSERT_NE(dynamic_cast<DdmCompoundParameter*>(list.get()), nullptr);
  EXPECT_EQ(object->childCount(), 0u);

  std::unique_ptr<DsItem> taken(chain->extract(0x1443));
  EXPECT_EQ(taken.get(), object);
  EXPECT_EQ(dss->childCount(), 1u);
  EXPECT_EQ(chain->extract(0x1443), nullptr);
}

TEST(DdmObjects, ClonesAreDeepAndIndependent) {
  FakeConversation conversation(500, true);
  auto original = sampleChain(&conversation);
  const Bytes before = composed(*original);
  ASSERT_EQ(before.size(), 6u + 4 + 13 + 8 + 8);
  std::unique_ptr<DsItem> copy(original->clone());
  auto* chain = dynamic_cast<DdmChain*>(copy.get());
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->conversation(), &conversation);
  EXPECT_EQ(composed(*chain), before);
  EXPECT_NE(chain->find(0x115A), original->find(0x115A));

  delete chain->extract(0x1404);
  delete chain->extract(0x115E);
  EXPECT_EQ(composed(*original), before);
  EXPECT_EQ(composed(*chain).size(), before.size() - 8 - 8);

  DdmChain assigned(nullptr);
  assigned = *original;
  EXPECT_EQ(assigned.conversation(), &conversation);
  EXPECT_EQ(composed(assigned), before);
}

TEST(DdmCompoundParameter, RoundTrip) {
  DdmCompoundParameter sent(0x1404);
  for (U2 value : {0x1440, 5, 0x2407, 7}) sent.addValue(value);
  const Bytes wire = composed(sent);
  EXPECT_EQ(wire, (Bytes{0x00, 0x0C, 0x14, 0x04, 0x14, 0x40, 0x00, 0x05, 0x24, 0x07, 0x00, 0x07}));
  DdmCompoundParameter received(0);
  U4 pos = 0;
  received.decompose(span(cat({wire, Bytes{0xEE}})), pos);
  EXPECT_EQ(pos, wire.size());
  EXPECT_EQ(received.codePoint(), 0x1404);
  EXPECT_EQ(received.values(), (std::vector<U2>{0x1440, 5, 0x2407, 7}));
  EXPECT_EQ(received.find(0x1404), &received);
  EXPECT_EQ(composed(received), wire);
}

TEST(DdmEnvelopes, WhatCannotBeDecodedOnlyLogs) {
  const Bytes wire = dss(2, 1, ll(0x115D, {}));
  const struct {
    const char* label;
    std::function<std::unique_ptr<DsItem>()> make;
    std::string logged;
  } cases[] = {
      {"chain", [] { return std::make_unique<DdmChain>(nullptr); },
       "Cannot decompose a DdmChain object; they can only be sent."},
      {"byte string", [] { return std::make_unique<DdmByteString>(); },
       wvcc::messageText(128, "DsItem::decompose()")},
  };
  for (const auto& c : cases) {
    auto item = c.make();
    const int before = wvcc::testing::errorLogCount(c.logged);
    U4 pos = 0;
    item->decompose(span(wire), pos);
    EXPECT_EQ(pos, 0u) << c.label;
    EXPECT_EQ(item->getLength(), 0u) << c.label;
    EXPECT_EQ(wvcc::testing::errorLogCount(c.logged), before + 1) << c.label;
  }
}

TEST(DdmEnvelopes, WhatDoesNotFitItsLengthFieldIsRefused) {
  const Bytes data(DdmDssSegment::kMaxDataLength + 1, 0x40);
  EXPECT_THROW(DdmDssSegment{span(data)}, IInvalidParameter);
  DdmCompoundParameter list(0x1404);
  for (int i = 0; i < (0x8000 - 4) / 2; ++i) list.addValue(0x4040);
  std::vector<unsigned char> buffer(list.getLength());
  U4 pos = 0;
  EXPECT_THROW(list.compose(buffer.data(), pos), IInvalidParameter);
}

// A payload that announces `announced` bytes and writes `written`.
class MisreportingPayload : public DsSimpleItem {
 public:
  MisreportingPayload(U4 announced, U4 written) : announced_(announced), written_(written) {}
  void write(WireWriter& out) const override { out.fill(0x5A, written_); }
  U4 getLength() const override { return announced_; }
  DsItem* clone() const override { return new MisreportingPayload(*this); }

 private:
  U4 announced_;
  U4 written_;
};

TEST(DdmEnvelopes, AnItemThatWritesOtherThanItAnnouncedIsTheEncodeError) {
  const struct {
    const char* label;
    U4 announced;
    U4 written;
  } cases[] = {
      {"one byte more", 3, 4},
      {"one byte less", 3, 2},
      {"more than its parameter's LL can count", 3, 0x8000},
  };
  for (const auto& c : cases) {
    DdmChain chain(nullptr);
    auto command = std::make_unique<DdmCommand>(DdmCommandCode::kSubmitRemoteCommand);
    command->addParameter(std::make_unique<DdmLlCpItem>(
        0xD005, std::make_unique<MisreportingPayload>(c.announced, c.written)));
    auto dss = std::make_unique<DdmDss>(false);
    dss->addChild(std::move(command));
    chain.appendDss(std::move(dss));
    // The chain's bytes between guards that must stay as they are.
    const U4 length = chain.getLength();
    Bytes buffer(length + 8, 0xEE);
    U4 pos = 4;
    EXPECT_THROW(chain.compose(buffer.data(), pos), WireEncodeError) << c.label;
    EXPECT_EQ(pos, 4u) << c.label;
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes(4, 0xEE)) << c.label;
    EXPECT_EQ(Bytes(buffer.end() - 4, buffer.end()), Bytes(4, 0xEE)) << c.label;
  }
}

}  // namespace
