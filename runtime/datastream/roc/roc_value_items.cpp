#include "runtime/datastream/roc/roc_value_items.h"

#include <string>

#include "runtime/datastream/ds_decode_error.h"
#include "runtime/datastream/wire_writer.h"
#include "runtime/host/frame/wvcc_exceptions.h"

RocFixedLengthItem::RocFixedLengthItem(const char* bytes, U4 length)
    : bytes_(length == 0 ? std::string() : std::string(bytes, length)), length_(length) {}

void RocFixedLengthItem::write(WireWriter& out) const { out.bytes(bytes_.data(), length_); }

void RocFixedLengthItem::decompose(DsBytes data, U4& pos) {
  requireBytes(data, pos, length_, "RocFixedLengthItem");
  bytes_.assign(reinterpret_cast<const char*>(data.data()) + pos, length_);
  pos += getLength();
}

void RocFixedLengthItem::decomposeValue(DsBytes data, U4& pos, U4 length) {
  setLength(length);
  decompose(data, pos);
}

RocDataItem::RocDataItem(U2 codePoint, const char* bytes, U2 length) : codePoint_(codePoint) {
  if (length != 0) value_ = std::make_unique<RocFixedLengthItem>(bytes, length);
}

void RocDataItem::write(WireWriter& out) const {
  codePoint_.write(out);
  out.u2(lengthWord(valueLength(), "RocDataItem"));
  if (value_) value_->write(out);
}

void RocDataItem::decompose(DsBytes data, U4& pos) {
  DsU2Item codePoint;  // the factory already chose the item by it
  DsU2Item length;
  codePoint.decompose(data, pos);
  length.decompose(data, pos);
  // The value is read even into an item built without one, so that the position always moves
  // past the announced bytes.
  auto value = std::make_unique<RocFixedLengthItem>();
  value->decomposeValue(data, pos, length);
  value_ = length.value() != 0 ? std::move(value) : nullptr;
}

DsItem* RocDataItem::find(U2 codePoint) {
  return codePoint != 0 && codePoint == codePoint_.value() ? this : nullptr;
}

RocIntegerItem::RocIntegerItem(U2 width, U4 value) : RocCodePointItem(kCodePoint), width_(width) {
  const bool fits = (width == 1 && value <= 0xFF) || (width == 2 && value <= 0xFFFF) || width == 4;
  if (!fits)
    throw located(IInvalidParameter("RocIntegerItem cannot hold " + std::to_string(value) + " in " +
                                    std::to_string(width) + " bytes"));
  u1_.setValue(static_cast<U1>(value));
  u2_.setValue(static_cast<U2>(value));
  u4_.setValue(value);
}

const DsSimpleItem* RocIntegerItem::valueItem() const {
  switch (width_.value()) {
    case 1:
      return &u1_;
    case 2:
      return &u2_;
    case 4:
      return &u4_;
    default:
      return nullptr;
  }
}

void RocIntegerItem::write(WireWriter& out) const {
  codePoint_.write(out);
  width_.write(out);
  if (const DsSimpleItem* value = valueItem()) {
    value->write(out);
  } else {
    // Keeps the composed length equal to getLength().
    out.fill(0, width_.value());
  }
}

void RocIntegerItem::decompose(DsBytes data, U4& pos) {
  codePoint_.decompose(data, pos);
  width_.decompose(data, pos);
  if (auto* value = const_cast<DsSimpleItem*>(valueItem())) {
    value->decompose(data, pos);
  } else {
    requireBytes(data, pos, width_.value(), "RocIntegerItem");
    pos += width_.value();
  }
}

U4 RocIntegerItem::value() const {
  switch (width_.value()) {
    case 1:
      return u1_.value();
    case 2:
      return u2_.value();
    case 4:
      return u4_.value();
    default:
      return 0;
  }
}

void RocParameterListItem::write(WireWriter& out) const {
  out.u2(kCodePoint);
  out.u2(lengthWord(childrenLength(), "RocParameterListItem"));
  writeChildren(out);
}

void RocParameterListItem::decompose(DsBytes data, U4& pos) {
  DsU2Item codePoint;
  DsU2Item length;
  codePoint.decompose(data, pos);
  length.decompose(data, pos);
  if (length.value() % 2 != 0)
    wvcc::throwDecodeError("parameter list of odd length " + std::to_string(length.value()) +
                           " at offset " + std::to_string(pos - kHeaderLength));
  requireBytes(data, pos, length, "RocParameterListItem");
  for (U4 i = 0; i < length.value() / 2U; ++i) {
    auto word = std::make_unique<DsU2Item>();
    word->decompose(data, pos);
    addChild(std::move(word));
  }
}

void RocStatusItem::decompose(DsBytes data, U4& pos) {
  codePoint_.decompose(data, pos);
  value_.decompose(data, pos);
}

void RocReturnCodeItem::decompose(DsBytes data, U4& pos) {
  codePoint_.decompose(data, pos);
  returnCode_.decompose(data, pos);
  count_.decompose(data, pos);
  if (count_.value() != 0) decomposeCountedChildren(data, pos, count_);
}

void RocAttributeItem::decompose(DsBytes data, U4& pos) {
  codePoint_.decompose(data, pos);
  unused_.decompose(data, pos);
  value_.decompose(data, pos);
}
