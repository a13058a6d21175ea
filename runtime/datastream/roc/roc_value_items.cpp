#include "runtime/datastream/roc/roc_value_items.h"

#include <cstring>
#include <string>

#include "runtime/datastream/ds_decode_error.h"
#include "runtime/host/frame/wvcc_exceptions.h"

RocFixedLengthItem::RocFixedLengthItem(const char* bytes, U4 length)
    : bytes_(length == 0 ? std::string() : std::string(bytes, length)), length_(length) {}

void RocFixedLengthItem::compose(unsigned char* buffer, U4& pos) const {
  if (length_ != 0) std::memcpy(buffer + pos, bytes_.data(), length_);
  pos += getLength();
}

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

void RocDataItem::compose(unsigned char* buffer, U4& pos) const {
  codePoint_.compose(buffer, pos);
  DsU2Item(lengthWord(valueLength(), "RocDataItem")).compose(buffer, pos);
  if (value_) value_->compose(buffer, pos);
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

void RocIntegerItem::compose(unsigned char* buffer, U4& pos) const {
  codePoint_.compose(buffer, pos);
  width_.compose(buffer, pos);
  if (const DsSimpleItem* value = valueItem()) {
    value->compose(buffer, pos);
  } else {
    // Keeps the composed length equal to getLength().
    std::memset(buffer + pos, 0, width_.value());
    pos += width_.value();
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

void RocParameterListItem::compose(unsigned char* buffer, U4& pos) const {
  DsU2Item(kCodePoint).compose(buffer, pos);
  DsU2Item(lengthWord(childrenLength(), "RocParameterListItem")).compose(buffer, pos);
  composeChildren(buffer, pos);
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
