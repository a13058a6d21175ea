#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/i_exception.h"
#include "runtime/datastream/roc/roc_envelope.h"
#include "runtime/datastream/roc/roc_item.h"
#include "runtime/datastream/roc/roc_request.h"
#include "runtime/datastream/roc/roc_value_items.h"
#include "runtime/datastream/wire_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes compose(const DsItem& item) {
  Bytes buffer(item.getLength(), 0xEE);
  U4 pos = 0;
  item.compose(buffer.data(), pos);
  EXPECT_EQ(pos, buffer.size()) << "compose did not move by getLength()";
  return buffer;
}

// A request built as every caller builds it, from raw item pointers.
std::unique_ptr<RocEnvelope> request(U4 function, std::vector<DsItem*> items) {
  std::vector<std::unique_ptr<DsItem>> owned;
  for (DsItem* item : items) owned.emplace_back(item);
  return RocRequest::build(function, std::move(owned));
}

TEST(RocRequest, AttributeExchangeComposesToItsExactBytes) {
  auto envelope = request(0x400, {});
  const U2 id = RocItem::currentCorrelationId();
  const auto hi = static_cast<unsigned char>(id >> 8);
  const auto lo = static_cast<unsigned char>(id);
  EXPECT_EQ(compose(*envelope), (Bytes{0x00, 0x1C, 0x00, 0x01, 0x00, 0x18, 0x00, 0x02, hi,   lo,
                                       0x00, 0x12, 0x00, 0x04, hi,   lo,   0x00, 0x0D, 0x40, 0x02,
                                       0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}));
}

TEST(RocRequest, InnerHeaderCarriesTheOuterIdWhateverTheCounterDidMeanwhile) {
  RocOuterRequest outer(false);
  RocItem::nextCorrelationId();  // another thread's request
  RocInnerRequest inner(outer);
  EXPECT_EQ(inner.correlationId(), outer.correlationId());
  EXPECT_NE(RocItem::currentCorrelationId(), outer.correlationId());
}

TEST(RocRequest, HostCommandLengthsCountEveryHeader) {
  const std::string command = "\xC4\xE2\xD7\xD3\xC9\xC2";  // six host characters
  auto envelope = request(0x1301, {new RocTextItem(command.data(), 6)});
  const Bytes wire = compose(*envelope);
  ASSERT_EQ(wire.size(), 38u);
  EXPECT_EQ(wire[1], 38);   // envelope
  EXPECT_EQ(wire[5], 34);   // outer request
  EXPECT_EQ(wire[11], 28);  // inner request
  EXPECT_EQ(Bytes(wire.begin() + 28, wire.end()),
            (Bytes{0x40, 0x02, 0x00, 0x06, 0xC4, 0xE2, 0xD7, 0xD3, 0xC9, 0xC2}));
}

TEST(RocRequest, OuterTakesANewIdAndInnerKeepsIt) {
  RocOuterRequest first;
  RocInnerRequest firstInner;
  RocOuterRequest second;
  EXPECT_EQ(firstInner.correlationId(), first.correlationId());
  EXPECT_EQ(second.correlationId(), static_cast<U2>(first.correlationId() + 1));
  EXPECT_EQ(RocItem::currentCorrelationId(), second.correlationId());
  EXPECT_EQ(RocOuterRequest(true).correlationId(), second.correlationId());

  while (RocItem::currentCorrelationId() != 0xFFFF) RocItem::nextCorrelationId();
  EXPECT_EQ(RocOuterRequest().correlationId(), 0);
  EXPECT_EQ(RocItem::nextCorrelationId(), 1);
}

TEST(RocRequest, ProgramCallItemsCompose) {
  auto* descriptors = new RocParameterListItem;
  for (U2 word : {U2{1}, U2{0x0100}, U2{3}}) descriptors->addChild(new DsU2Item(word));
  const char data[] = {'\x01', '\x02', '\x03'};
  const struct {
    DsItem* item;
    Bytes wire;
  } cases[] = {
      {new RocProgramDataItem(data, 3), {0x40, 0x08, 0x00, 0x03, 0x01, 0x02, 0x03}},
      {new RocTextItem("\x5C\xD3", 2), {0x40, 0x02, 0x00, 0x02, 0x5C, 0xD3}},
      {descriptors, {0x40, 0x09, 0x00, 0x06, 0x00, 0x01, 0x01, 0x00, 0x00, 0x03}},
      {new RocIntegerItem(1, 0xAB), {0x40, 0x03, 0x00, 0x01, 0xAB}},
      {new RocIntegerItem(2, 0xABCD), {0x40, 0x03, 0x00, 0x02, 0xAB, 0xCD}},
      {new RocIntegerItem(4, 0x01020304), {0x40, 0x03, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<DsItem> item(c.item);
    EXPECT_EQ(compose(*item), c.wire) << std::hex << item->codePoint();
  }

  // A clone of the descriptor list is a deep copy.
  RocParameterListItem list;
  list.addChild(new DsU2Item(7));
  std::unique_ptr<DsItem> copy(list.clone());
  list.addChild(new DsU2Item(8));
  EXPECT_EQ(compose(*copy), (Bytes{0x40, 0x09, 0x00, 0x02, 0x00, 0x07}));
}

TEST(RocRequest, ValuesThatDoNotFitTheirFieldsAreRefused) {
  EXPECT_THROW(RocIntegerItem(3, 1), IInvalidParameter);
  EXPECT_THROW(RocIntegerItem(1, 0x100), IInvalidParameter);
  EXPECT_THROW(RocIntegerItem(2, 0x10000), IInvalidParameter);

  // A request whose envelope would exceed a 16-bit length is not composed with a cut length.
  const std::string big(0xFFF0, '\x40');
  auto envelope = request(0x1301, {new RocTextItem(big.data(), static_cast<U2>(big.size()))});
  Bytes buffer(envelope->getLength());
  U4 pos = 0;
  EXPECT_THROW(envelope->compose(buffer.data(), pos), IInvalidParameter);
}

// An item that announces `announced` bytes and writes `written`.
class MisreportingItem : public DsItem {
 public:
  MisreportingItem(U4 announced, U4 written) : announced_(announced), written_(written) {}
  void write(WireWriter& out) const override { out.fill(0x5A, written_); }
  U4 getLength() const override { return announced_; }

 private:
  U4 announced_;
  U4 written_;
};

TEST(RocRequest, AnItemThatWritesOtherThanItAnnouncedIsTheEncodeError) {
  for (const auto& [announced, written] : {std::pair<U4, U4>{3, 4}, {3, 2}, {3, 64}}) {
    auto envelope = request(0x1301, {new MisreportingItem(announced, written)});
    // The envelope's bytes between guards that must stay as they are.
    Bytes buffer(envelope->getLength() + 8, 0xEE);
    U4 pos = 4;
    EXPECT_THROW(envelope->compose(buffer.data(), pos), WireEncodeError) << written;
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes(4, 0xEE)) << written;
    EXPECT_EQ(Bytes(buffer.end() - 4, buffer.end()), Bytes(4, 0xEE)) << written;
  }
}

TEST(RocRequest, DataItemsAreFoundByTheirCodePointOnly) {
  auto envelope = request(0x1403, {new RocTextItem("A", 1), new RocProgramDataItem("B", 1)});
  auto* program = dynamic_cast<RocDataItem*>(envelope->find(RocProgramDataItem::kCodePoint));
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(std::string(program->value()->text(), program->valueLength()), "B");
  // The empty 0x4002 item comes first in document order.
  auto* text = dynamic_cast<RocDataItem*>(envelope->find(RocTextItem::kCodePoint));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->valueLength(), 0u);
  EXPECT_EQ(text->value(), nullptr);
  EXPECT_EQ(envelope->find(0x4009), nullptr);
}

}  // namespace
