#pragma once
// DdmLlCpItem: one DDM parameter, a value framed by a length and a code point.
//
//   normal form (payload + 4 <= 0x7FFF):  0: U2 LL (header included)  2: U2 CP  4: payload
//   extended form (longer payloads):       0: U2 0x8008  2: U2 CP  4: U4 payload length  8: payload
//
// The item owns its payload (a leaf: scalar, string, byte string or feedback item), or has none
// and is then header only. Received bytes are read through a window of exactly the announced
// length: the payload reads within it (a fixed-width payload ignores the rest, a payload longer
// than the window is the decode error) and the item always ends at its start + its length.
// The code point in received bytes is not compared with the item's own: the factory chose the
// item by it.

#include <memory>

#include "runtime/datastream/ds_scalar_items.h"

class DdmLlCpItem : public DsItem {
 public:
  static constexpr U4 kHeaderLength = 4;
  // The largest item the normal form can frame.
  static constexpr U4 kMaxNormalLength = 0x7FFF;
  // Bit 15: an extended length follows; low bits: 4 header bytes + 4 bytes of extended length.
  static constexpr U2 kExtendedLengthField = 0x8008;

  // Takes ownership of `payload`, which may be null.
  DdmLlCpItem(U2 codePoint, std::unique_ptr<DsSimpleItem> payload);
  DdmLlCpItem(const DdmLlCpItem& other);
  DdmLlCpItem& operator=(const DdmLlCpItem& other);
  ~DdmLlCpItem() override = default;

  void write(WireWriter& out) const override;
  void decompose(DsBytes data, U4& pos) override;
  // 4 without payload; payload + 4 in the normal form; payload + 8 in the extended form.
  U4 getLength() const override;
  // Itself when the code point matches. Its parent removes an extracted item from its list.
  DsItem* find(U2 codePoint) override;
  DsItem* extract(U2 codePoint) override { return find(codePoint); }
  U2 codePoint() const override { return codePoint_.value(); }
  DsItem* clone() const override { return new DdmLlCpItem(*this); }

  // Still owned by the item; null for a header-only item.
  DsSimpleItem* payload() const { return payload_.get(); }
  bool needsExtendedLength() const;

 private:
  U4 payloadLength() const { return payload_ ? payload_->getLength() : 0; }

  DsU2Item codePoint_;
  std::unique_ptr<DsSimpleItem> payload_;
};

// The payload of `item` as `Value`, or null when `item` is no LL/CP item or carries another kind
// of payload. Received bytes decide which items exist, so readers never assume one.
template <class Value>
Value* ddmPayload(DsItem* item) {
  auto* parameter = dynamic_cast<DdmLlCpItem*>(item);
  return parameter ? dynamic_cast<Value*>(parameter->payload()) : nullptr;
}
