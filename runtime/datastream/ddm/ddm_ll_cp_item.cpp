#include "runtime/datastream/ddm/ddm_ll_cp_item.h"

#include <string>

#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/wire_writer.h"

namespace {

std::unique_ptr<DsSimpleItem> clonePayload(const DsSimpleItem* payload) {
  if (payload == nullptr) return nullptr;
  std::unique_ptr<DsItem> copy(payload->clone());
  // A leaf clones into its own class.
  return std::unique_ptr<DsSimpleItem>(dynamic_cast<DsSimpleItem*>(copy.release()));
}

}  // namespace

DdmLlCpItem::DdmLlCpItem(U2 codePoint, std::unique_ptr<DsSimpleItem> payload)
    : codePoint_(codePoint), payload_(std::move(payload)) {}

DdmLlCpItem::DdmLlCpItem(const DdmLlCpItem& other)
    : DsItem(other), codePoint_(other.codePoint_), payload_(clonePayload(other.payload_.get())) {}

DdmLlCpItem& DdmLlCpItem::operator=(const DdmLlCpItem& other) {
  if (this == &other) return *this;
  codePoint_ = other.codePoint_;
  payload_ = clonePayload(other.payload_.get());
  return *this;
}

bool DdmLlCpItem::needsExtendedLength() const {
  return payloadLength() + kHeaderLength > kMaxNormalLength;
}

U4 DdmLlCpItem::getLength() const {
  if (!payload_) return kHeaderLength;
  return payloadLength() + kHeaderLength + (needsExtendedLength() ? 4 : 0);
}

void DdmLlCpItem::write(WireWriter& out) const {
  if (needsExtendedLength()) {
    out.u2(kExtendedLengthField);
    codePoint_.write(out);
    out.u4(payloadLength());
    payload_->write(out);
    return;
  }
  // LL counts what is written, and no more than announced can be.
  auto ll = out.beginLength16(static_cast<U2>(getLength()));
  codePoint_.write(out);
  if (payload_) payload_->write(out);
}

void DdmLlCpItem::decompose(DsBytes data, U4& pos) {
  const U4 start = pos;
  DsU2Item length;
  DsU2Item codePoint;  // the factory already chose the class by it
  length.decompose(data, pos);
  codePoint.decompose(data, pos);
  DsBytes item;
  if ((length.value() & 0x8000) != 0) {
    DsU4Item extended;
    extended.decompose(data, pos);
    requireBytes(data, pos, extended.value(), "extended DDM parameter");
    item = data.first(std::size_t{pos} + extended.value());
  } else {
    item = itemBytes(data, start, length, kHeaderLength, "DDM parameter");
  }
  if (payload_) payload_->decomposeValue(item, pos, static_cast<U4>(item.size() - pos));
  pos = static_cast<U4>(item.size());
}

DsItem* DdmLlCpItem::find(U2 codePoint) { return codePoint == codePoint_.value() ? this : nullptr; }
