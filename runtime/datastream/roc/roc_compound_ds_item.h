#pragma once
// The remote-operation compounds. Two header conventions exist side by side:
//  - length first (the envelope and the request and reply headers): U2 length of the whole item,
//    then U2 code point; their children are created by the code point at child offset + 2
//    (createSubDsItem) until the parent's length is used up;
//  - code point first (every item from 0x4000 on): U2 code point, then the item's fields; such
//    children are decoded by count (decomposeCountedChildren), the code point at offset + 0.
// All numbers are big-endian on the wire.

#include <memory>

#include "runtime/datastream/ds_collection_item.h"
#include "runtime/datastream/ds_scalar_items.h"

class RocCompoundDsItem : public DsCollectionItem {
 public:
  // The new item for the code point at data[pos + 2]. An unknown code point logs message 178 and
  // throws RocUnKnownCP; bytes too short for the code point are the decode error.
  std::unique_ptr<DsItem> createSubDsItem(DsBytes data, U4 pos) override;
  // Decodes `count` code-point-first children from data[pos], one after another.
  void decomposeCountedChildren(DsBytes data, U4& pos, U4 count);

  // The item that the code point stands for (see createSubDsItem).
  static std::unique_ptr<DsItem> createForCodePoint(U2 codePoint);

 protected:
  RocCompoundDsItem() = default;
  RocCompoundDsItem(const RocCompoundDsItem&) = default;
};

// A compound that carries a code point of its own and is found by it.
class RocCodePointItem : public RocCompoundDsItem {
 public:
  // Itself when `codePoint` is its own (and not 0), else the first match among its children.
  DsItem* find(U2 codePoint) override;
  U2 codePoint() const override { return codePoint_.value(); }
  // The width of the code point on the wire.
  U2 codePointWidth() const { return 2; }

 protected:
  explicit RocCodePointItem(U2 codePoint = 0) : codePoint_(codePoint) {}
  RocCodePointItem(const RocCodePointItem&) = default;

  DsU2Item codePoint_;
};
